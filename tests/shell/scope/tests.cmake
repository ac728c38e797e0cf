velquist_test(scope_glob_test SOURCES ${TEST_DIR}/glob_test.cpp LIBS shell_scope)
velquist_test(scope_path_scope_test SOURCES ${TEST_DIR}/path_scope_test.cpp LIBS shell_scope)
