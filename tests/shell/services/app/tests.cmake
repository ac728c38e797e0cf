velquist_test(app_service_test SOURCES ${TEST_DIR}/app_service_test.cpp LIBS shell_services)
