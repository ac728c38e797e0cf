# Paths a hostile page might send to the file-system and opener services.
velquist_test(hostile_paths_test SOURCES ${TEST_DIR}/../hostile_paths_test.cpp LIBS shell_services)
# JSON a hostile page might send to any service: lone surrogates and deep nesting.
velquist_test(page_json_intake_test SOURCES ${TEST_DIR}/../page_json_intake_test.cpp LIBS shell_services)
