# Tests of the release zip: made from the Windows build, opened and checked,
# made a second time in another folder (the same bytes), and run end to end
# from a folder with GBK characters and a space in its name.
if(NOT E2E_WINDOWS_BUILD)
  return()
endif()
set(RELEASE_DIST ${CMAKE_BINARY_DIR}/dist)
set(RELEASE_ZIP ${RELEASE_DIST}/Reelport-${REELPORT_VERSION}-win32.zip)

add_test(NAME release_package COMMAND bash ${CMAKE_SOURCE_DIR}/scripts/package.sh ${E2E_WINDOWS_BUILD} ${RELEASE_DIST})
set_tests_properties(release_package PROPERTIES FIXTURES_SETUP release TIMEOUT 600)

add_test(NAME release_contents COMMAND python3 ${CMAKE_SOURCE_DIR}/tests/release/check_release.py
  ${RELEASE_ZIP} ${REELPORT_VERSION} ${CMAKE_SOURCE_DIR})
set_tests_properties(release_contents PROPERTIES FIXTURES_REQUIRED release TIMEOUT 120)

add_test(NAME release_reproducible COMMAND bash ${CMAKE_SOURCE_DIR}/tests/release/reproducible.sh)
set_tests_properties(release_reproducible PROPERTIES PROCESSORS 4 TIMEOUT 1200)  # two builds: 3.3 cores busy on average

add_test(NAME e2e_convert_release COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/convert-release.sh ${RELEASE_ZIP})
set_tests_properties(e2e_convert_release PROPERTIES FIXTURES_REQUIRED "wine;release" ENVIRONMENT "${E2E_ENV}"
  RESOURCE_LOCK wine TIMEOUT 900)

add_test(NAME e2e_ktr2avi_release COMMAND bash ${CMAKE_SOURCE_DIR}/tests/e2e/ktr2avi-release.sh ${RELEASE_ZIP})
set_tests_properties(e2e_ktr2avi_release PROPERTIES FIXTURES_REQUIRED "wine;release" ENVIRONMENT "${E2E_ENV}"
  RESOURCE_LOCK wine TIMEOUT 900)
