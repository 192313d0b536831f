add_executable(unit_tests
  ${CMAKE_SOURCE_DIR}/tests/unit/PathsTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/ConverterLibraryTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/MainWindowTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/StartupTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/FolderSelectionTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/ConversionQueueTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/unit/JobQueueTest.cpp)
target_link_libraries(unit_tests PRIVATE reelport_native GTest::gtest GTest::gtest_main Threads::Threads)
target_compile_definitions(unit_tests PRIVATE
  DOUBLE_FULL="$<TARGET_FILE:TranscodaDouble>"
  DOUBLE_NO_PERCENT="$<TARGET_FILE:TranscodaDouble_noGetSwitchPercent>"
  DOUBLE_NO_PUTDATA="$<TARGET_FILE:TranscodaDouble_noPutData>")
add_dependencies(unit_tests TranscodaDouble TranscodaDouble_noGetSwitchPercent TranscodaDouble_noPutData)
include(GoogleTest)
gtest_discover_tests(unit_tests DISCOVERY_TIMEOUT 60)
