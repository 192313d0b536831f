# ktr2avi on Linux: a folder tree, the options, and every way it can fail.
add_test(NAME ktr2avi_command_line COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/ktr2avi/cli_test.py $<TARGET_FILE:ktr2avi>)
set_tests_properties(ktr2avi_command_line PROPERTIES TIMEOUT 600)
