# Our conversion library: the converter as a static library for tests and the
# benchmark, and Transcoda.dll / Transcoda.so exporting the nine entry points.
# The stages, top to bottom: the pipeline, containers, video, audio, the
# writers (AVI, MP4, Matroska), files and buffers (io), the shared formats. The entry points (api/) are
# the library's own.
set(TRANSCODA_STAGES pipeline containers containers/framings containers/framings/learning video audio io)
set(TRANSCODA_SOURCES)
foreach(stage ${TRANSCODA_STAGES})
  file(GLOB stage_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/transcoda/${stage}/*.cpp)
  list(APPEND TRANSCODA_SOURCES ${stage_sources})
endforeach()
# The writers' wing: the table of formats and a folder a writer (a new
# format's folder is found without a line here).
file(GLOB_RECURSE writer_sources CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/transcoda/writers/*.cpp)
list(APPEND TRANSCODA_SOURCES ${writer_sources})
if(WIN32)
  set(TRANSCODA_PLATFORM win32)
else()
  set(TRANSCODA_PLATFORM posix)
endif()
list(APPEND TRANSCODA_SOURCES ${CMAKE_SOURCE_DIR}/transcoda/io/${TRANSCODA_PLATFORM}/Files.cpp)

add_library(transcoda_core STATIC ${TRANSCODA_SOURCES})
target_include_directories(transcoda_core PUBLIC ${CMAKE_SOURCE_DIR})
set_target_properties(transcoda_core PROPERTIES POSITION_INDEPENDENT_CODE ON)
find_package(Threads REQUIRED)
target_link_libraries(transcoda_core PUBLIC Threads::Threads)
# The reference FLAC library codes the recorders' G.711 and PCM for MP4:
# Debian's libflac-dev here, the set-up's MinGW build of it for Windows
# (static, inside Transcoda.dll).
find_path(FLAC_INCLUDE_DIR FLAC/stream_encoder.h REQUIRED)
find_library(FLAC_LIBRARY NAMES FLAC REQUIRED)
target_include_directories(transcoda_core PRIVATE ${FLAC_INCLUDE_DIR})
target_link_libraries(transcoda_core PUBLIC ${FLAC_LIBRARY})
if(WIN32)
  target_compile_definitions(transcoda_core PRIVATE FLAC__NO_DLL)
endif()
if(WIN32 AND CMAKE_SIZEOF_VOID_P EQUAL 4 AND NOT MSVC)
  # The start-code search uses SSE2, which every processor that runs a
  # supported Windows has (MSVC assumes it by default for 32-bit code too).
  target_compile_options(transcoda_core PRIVATE -msse2)
endif()

# The process-exit clean-up lives in the library itself, not in the core that
# tests link statically. TranscodaFaultInjection is the same library for
# tests only: the worker of a recording named "...exhausts-memory..." asks
# for more memory than there is after its first block.
foreach(library Transcoda TranscodaFaultInjection)
  add_library(${library} MODULE ${CMAKE_SOURCE_DIR}/transcoda/api/Exports.cpp
    ${CMAKE_SOURCE_DIR}/transcoda/api/Conversion.cpp
    ${CMAKE_SOURCE_DIR}/transcoda/api/${TRANSCODA_PLATFORM}/ProcessExit.cpp)
  target_link_libraries(${library} PRIVATE transcoda_core)
  set_target_properties(${library} PROPERTIES PREFIX "" CXX_VISIBILITY_PRESET hidden)
  if(WIN32)
    target_sources(${library} PRIVATE ${CMAKE_SOURCE_DIR}/transcoda/api/Transcoda.rc)
    target_link_options(${library} PRIVATE -Wl,--kill-at -static -static-libgcc -static-libstdc++)
    set_target_properties(${library} PROPERTIES SUFFIX ".dll")
  endif()
endforeach()
target_compile_definitions(TranscodaFaultInjection PRIVATE TRANSCODA_FAULT_INJECTION)
