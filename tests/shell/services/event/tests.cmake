velquist_test(event_service_test SOURCES ${TEST_DIR}/event_service_test.cpp LIBS shell_services)
