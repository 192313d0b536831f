# The Windows build: Reelport.exe, the test double of the conversion library
# and the end-to-end driver. Everything links its runtime statically.
enable_language(RC)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

set(STATIC_RUNTIME -static -static-libgcc -static-libstdc++)

# Reproducible binaries: no build folder in them and no link time in their
# headers, so two builds of one commit give the same bytes.
add_compile_options("$<$<COMPILE_LANGUAGE:C,CXX>:-ffile-prefix-map=${CMAKE_SOURCE_DIR}=.;-ffile-prefix-map=${CMAKE_BINARY_DIR}=build>")
add_link_options(-Wl,--no-insert-timestamp)

add_custom_command(
  OUTPUT ${CMAKE_BINARY_DIR}/Reelport.ico
  COMMAND Python3::Interpreter ${CMAKE_SOURCE_DIR}/res/make_icon.py ${CMAKE_BINARY_DIR}/Reelport.ico
  DEPENDS ${CMAKE_SOURCE_DIR}/res/make_icon.py)
set_source_files_properties(res/Reelport.rc PROPERTIES
  OBJECT_DEPENDS "${CMAKE_BINARY_DIR}/Reelport.ico;${CMAKE_SOURCE_DIR}/res/Reelport.manifest")

add_executable(Reelport WIN32
  ${REELPORT_LOGIC_SOURCES}
  app/Main.cpp
  platform/win32/Platform.cpp
  ui/win32/AppMain.cpp
  ui/win32/Dialog.cpp
  ui/win32/Controls.cpp
  ui/win32/Services.cpp
  ui/win32/Wnd.cpp
  res/Reelport.rc)
target_include_directories(Reelport PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_definitions(Reelport PRIVATE WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0700)
set(CMAKE_RC_FLAGS "${CMAKE_RC_FLAGS} -I${CMAKE_BINARY_DIR} -I${CMAKE_SOURCE_DIR} -c 65001")
target_link_libraries(Reelport PRIVATE ${STATIC_RUNTIME} comctl32 shell32 ole32)

include(${CMAKE_SOURCE_DIR}/transcoda/Transcoda.cmake)
include(${CMAKE_SOURCE_DIR}/ktr2avi/Ktr2avi.cmake)
include(${CMAKE_SOURCE_DIR}/tests/double/Double.cmake)
include(${CMAKE_SOURCE_DIR}/tests/e2e/Driver.cmake)
