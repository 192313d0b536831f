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
