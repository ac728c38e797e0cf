# The key-value store service.
set(STORE_TEST_LIBS shell_services)
velquist_test(store_format_test SOURCES ${TEST_DIR}/store_format_test.cpp LIBS ${STORE_TEST_LIBS})
