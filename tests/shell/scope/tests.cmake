velquist_test(scope_glob_test SOURCES ${TEST_DIR}/glob_test.cpp LIBS shell_scope)
