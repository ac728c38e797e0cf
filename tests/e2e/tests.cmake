add_test(NAME e2e COMMAND ${TEST_DIR}/run.sh ${CMAKE_BINARY_DIR}/velquist)
set_tests_properties(e2e PROPERTIES LABELS e2e TIMEOUT 600)
