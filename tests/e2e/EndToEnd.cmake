# End-to-end tests: the Windows build run under Wine (the test command sets
# E2E_WINDOWS_BUILD to that build's folder and E2E_WINE to the Wine loader).
set(E2E_WINDOWS_BUILD "" CACHE PATH "Folder of the Windows build to test under Wine")
set(E2E_WINE "" CACHE FILEPATH "Wine loader that runs that build")
if(NOT E2E_WINDOWS_BUILD OR NOT E2E_WINE)
  return()
endif()

set(E2E_SCENARIOS
  startup_window startup_without_library startup_library_lacks_last_entry_point
  startup_library_lacks_uncalled_entry_point startup_init_fails startup_create_fails startup_in_gbk_folder
  about_box enter_and_escape close_command_ends_the_program resources
  listing_needs_output_folder listing_browse_and_list listing_cancel_and_roots listing_without_recordings
  convert_listed_folder close_while_converting)

set(E2E_ENV
  "WINEPREFIX=${CMAKE_BINARY_DIR}/wineprefix" "E2E_WINE=${E2E_WINE}" "E2E_BUILD=${E2E_WINDOWS_BUILD}"
  "E2E_NATIVE=${CMAKE_BINARY_DIR}"
  "WINEDEBUG=-all" "LANG=zh_CN.UTF-8" "LC_ALL=zh_CN.UTF-8")

add_test(NAME e2e_prepare_wine COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/prepare-prefix.sh)
set_tests_properties(e2e_prepare_wine PROPERTIES FIXTURES_SETUP wine ENVIRONMENT "${E2E_ENV}" RESOURCE_LOCK wine TIMEOUT 300)

foreach(scenario ${E2E_SCENARIOS})
  add_test(NAME e2e_${scenario} COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/run-scenario.sh ${scenario})
  set_tests_properties(e2e_${scenario} PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${E2E_ENV}"
    RESOURCE_LOCK wine TIMEOUT 180)
endforeach()

add_test(NAME e2e_convert_real_recordings COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/convert-real.sh)
set_tests_properties(e2e_convert_real_recordings PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${E2E_ENV}"
  RESOURCE_LOCK wine TIMEOUT 300)

add_test(NAME e2e_convert_containers COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/convert-containers.sh)
set_tests_properties(e2e_convert_containers PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${E2E_ENV}"
  RESOURCE_LOCK wine TIMEOUT 400)

add_test(NAME e2e_convert_disk_full COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/convert-disk-full.sh)
set_tests_properties(e2e_convert_disk_full PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${E2E_ENV}"
  RESOURCE_LOCK wine TIMEOUT 900)

add_test(NAME e2e_convert_out_of_memory COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/convert-out-of-memory.sh)
set_tests_properties(e2e_convert_out_of_memory PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${E2E_ENV}"
  RESOURCE_LOCK wine TIMEOUT 400)

# The library's own checks in a 32-bit process.
add_test(NAME e2e_library_conventions COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/library-checks.sh conventions)
add_test(NAME e2e_library_batch_of_2000 COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/library-checks.sh batch 2000)
add_test(NAME e2e_library_past_4gb COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/library-checks.sh past-4gb)
set_tests_properties(e2e_library_conventions e2e_library_batch_of_2000 e2e_library_past_4gb PROPERTIES
  FIXTURES_REQUIRED wine ENVIRONMENT "${E2E_ENV}" RESOURCE_LOCK wine TIMEOUT 1500)
set_property(TEST e2e_library_past_4gb APPEND PROPERTY RESOURCE_LOCK big_files)

add_test(NAME e2e_screenshot COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/screenshot.sh ${CMAKE_BINARY_DIR}/main-window.png)
set_tests_properties(e2e_screenshot PROPERTIES FIXTURES_REQUIRED wine ENVIRONMENT "${E2E_ENV}" RESOURCE_LOCK wine TIMEOUT 180)

# The README's run command on a fresh clone without a display, from a new prefix
# (its own prefix and display: no lock).
add_test(NAME e2e_run_command COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/run-command.sh)
set_tests_properties(e2e_run_command PROPERTIES PROCESSORS 2 TIMEOUT 3000)  # a build and Wine: 1.5 cores busy on average
