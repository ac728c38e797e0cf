velquist_test(resources_service_test SOURCES ${TEST_DIR}/resources_service_test.cpp LIBS shell_services)
