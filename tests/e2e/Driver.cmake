# The end-to-end driver: a console program that starts Reelport.exe and works
# its windows with plain messages.
add_executable(driver
  ${CMAKE_SOURCE_DIR}/tests/e2e/driver/Main.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/driver/Probe.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/driver/ToolRun.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/driver/StartupScenarios.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/driver/ListingScenarios.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/driver/ConversionScenarios.cpp
  ${CMAKE_SOURCE_DIR}/tests/e2e/driver/ResourceScenarios.cpp)
target_compile_definitions(driver PRIVATE WINVER=0x0601 _WIN32_WINNT=0x0601 _WIN32_IE=0x0700)
target_link_libraries(driver PRIVATE ${STATIC_RUNTIME} comctl32 version)

# Checks of a conversion library through its entry points, as a 32-bit
# program sees them: calling conventions, a large conversion, a long batch.
add_executable(library_check ${CMAKE_SOURCE_DIR}/tests/e2e/library/LibraryCheck.cpp)
target_include_directories(library_check PRIVATE ${CMAKE_SOURCE_DIR})
target_link_libraries(library_check PRIVATE ${STATIC_RUNTIME})
