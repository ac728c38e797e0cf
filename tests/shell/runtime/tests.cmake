# The task runtime.
velquist_test(runtime_test SOURCES ${TEST_DIR}/runtime_test.cpp LIBS shell_runtime)
