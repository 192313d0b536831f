# ktr2avi: the command-line converter, linking the conversion library's
# pipeline directly. CLI11 and nlohmann-json are header-only (Debian's
# libcli11-dev and nlohmann-json3-dev); the Windows build takes just their
# folders, not the rest of the host's headers.
if(WIN32)
  set(KTR2AVI_PLATFORM win32)
  set(KTR2AVI_HEADERS ${CMAKE_BINARY_DIR}/ktr2avi-headers)
  file(MAKE_DIRECTORY ${KTR2AVI_HEADERS})
  foreach(library CLI nlohmann)
    file(CREATE_LINK /usr/include/${library} ${KTR2AVI_HEADERS}/${library} SYMBOLIC)
  endforeach()
else()
  set(KTR2AVI_PLATFORM posix)
endif()
add_executable(ktr2avi
  ${CMAKE_SOURCE_DIR}/ktr2avi/Main.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Batch.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Channels.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/SourceMarks.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Join.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Timeline.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Recordings.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Progress.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Report.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/ReportEntries.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/TimeOfDay.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Verify.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Shards.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Failures.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/FileList.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/FileSystem.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/${KTR2AVI_PLATFORM}/FileSystem.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/${KTR2AVI_PLATFORM}/Console.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/Sha256.cpp
  ${CMAKE_SOURCE_DIR}/ktr2avi/${KTR2AVI_PLATFORM}/Sha256.cpp)
target_include_directories(ktr2avi PRIVATE ${CMAKE_SOURCE_DIR} ${CMAKE_BINARY_DIR})
target_link_libraries(ktr2avi PRIVATE transcoda_core)
if(WIN32)
  target_sources(ktr2avi PRIVATE ${CMAKE_SOURCE_DIR}/ktr2avi/ktr2avi.rc)
  target_include_directories(ktr2avi SYSTEM PRIVATE ${KTR2AVI_HEADERS})
  target_link_options(ktr2avi PRIVATE -static -static-libgcc -static-libstdc++)
  # SHA-256 by the system's CNG.
  target_link_libraries(ktr2avi PRIVATE bcrypt)
else()
  # SHA-256 by OpenSSL's libcrypto (Debian's libssl-dev).
  find_package(OpenSSL REQUIRED COMPONENTS Crypto)
  target_link_libraries(ktr2avi PRIVATE OpenSSL::Crypto)
  install(TARGETS ktr2avi RUNTIME DESTINATION bin)
  # The digest of a file's pictures that --hash reports, recomputed with ffmpeg and Python alone.
  install(PROGRAMS ${CMAKE_SOURCE_DIR}/scripts/pictures-digest.py DESTINATION bin RENAME ktr2avi-pictures-digest)
endif()
