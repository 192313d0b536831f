# Tests of our conversion library, with ffmpeg and ffprobe as the oracle.
# The tests mirror the library's folders; fixtures' writers and oracles are in support/.
file(GLOB_RECURSE TRANSCODA_TESTS CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/transcoda/*Test.cpp)
add_executable(transcoda_tests ${TRANSCODA_TESTS})
target_link_libraries(transcoda_tests PRIVATE transcoda_core GTest::gtest GTest::gtest_main Threads::Threads ${CMAKE_DL_LIBS})
target_compile_options(transcoda_tests PRIVATE ${SANITIZERS} -g)
target_link_options(transcoda_tests PRIVATE ${SANITIZERS})
target_compile_definitions(transcoda_tests PRIVATE TRANSCODA_LIBRARY="$<TARGET_FILE:Transcoda>"
  TRANSCODA_FAULT_INJECTION_LIBRARY="$<TARGET_FILE:TranscodaFaultInjection>"
  EXIT_DURING_CONVERSION="$<TARGET_FILE:exit_during_conversion>")
add_dependencies(transcoda_tests Transcoda TranscodaFaultInjection exit_during_conversion)

# Ends its process in the middle of a conversion (the library's exit clean-up).
add_executable(exit_during_conversion ${CMAKE_SOURCE_DIR}/tests/transcoda/api/ExitDuringConversion.cpp)
target_include_directories(exit_during_conversion PRIVATE ${CMAKE_SOURCE_DIR})
target_compile_options(exit_during_conversion PRIVATE ${SANITIZERS})
target_link_options(exit_during_conversion PRIVATE ${SANITIZERS})
target_link_libraries(exit_during_conversion PRIVATE ${CMAKE_DL_LIBS})
gtest_discover_tests(transcoda_tests DISCOVERY_TIMEOUT 60 PROPERTIES TIMEOUT 300)

# A bounded libFuzzer run over the stream parser and the converter.
find_program(CLANGXX clang++)
if(CLANGXX)
  add_test(NAME fuzz_stream_parser COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzzer.sh 60 stream)
  set_tests_properties(fuzz_stream_parser PROPERTIES TIMEOUT 400)
  add_test(NAME fuzz_container_demuxers COMMAND bash ${CMAKE_SOURCE_DIR}/tests/fuzz/run-fuzzer.sh 60 container)
  set_tests_properties(fuzz_container_demuxers PROPERTIES TIMEOUT 400)
endif()

# The test-side program stream writer as a command, for the sample folder and
# the end-to-end tests.
add_executable(make_g711_recording ${CMAKE_SOURCE_DIR}/tests/transcoda/support/MakeG711Recording.cpp)
target_include_directories(make_g711_recording PRIVATE ${CMAKE_SOURCE_DIR})
# ...and the recorders' framing writer, for the archives of the joining tests.
add_executable(make_recorder_segment ${CMAKE_SOURCE_DIR}/tests/transcoda/support/MakeRecorderSegment.cpp)
target_include_directories(make_recorder_segment PRIVATE ${CMAKE_SOURCE_DIR})

# The library's stages include only the stages below them.
add_test(NAME transcoda_layers COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/transcoda/check-layers.py)
# ...and the check catches a sideways include planted in a copy of the library.
add_test(NAME transcoda_layers_planted COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/transcoda/check-layers.py --self-test)
# ...and the known framings' writer, for ktr2avi's tests of several cameras.
add_executable(make_known_framing ${CMAKE_SOURCE_DIR}/tests/transcoda/support/MakeKnownFraming.cpp)
target_include_directories(make_known_framing PRIVATE ${CMAKE_SOURCE_DIR})
