# Tests of our conversion library, with ffmpeg and ffprobe as the oracle.
add_executable(transcoda_tests
  ${CMAKE_SOURCE_DIR}/tests/transcoda/StreamPartsTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/transcoda/ConversionTest.cpp
  ${CMAKE_SOURCE_DIR}/tests/transcoda/ExportsTest.cpp)
target_link_libraries(transcoda_tests PRIVATE transcoda_core GTest::gtest GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_options(transcoda_tests PRIVATE ${SANITIZERS} -g)
target_link_options(transcoda_tests PRIVATE ${SANITIZERS})
target_compile_definitions(transcoda_tests PRIVATE TRANSCODA_LIBRARY="$<TARGET_FILE:Transcoda>")
add_dependencies(transcoda_tests Transcoda)
gtest_discover_tests(transcoda_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# A bounded libFuzzer run over the stream parser and the converter.
find_program(CLANGXX clang++)
if(CLANGXX)
  add_test(NAME fuzz_stream_parser COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzzer.sh 60)
  set_tests_properties(fuzz_stream_parser PROPERTIES TIMEOUT 400)
endif()
