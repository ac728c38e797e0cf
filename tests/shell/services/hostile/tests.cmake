# Paths a hostile page might send to the file-system and opener services.
velquist_test(hostile_paths_test SOURCES ${TEST_DIR}/../hostile_paths_test.cpp LIBS shell_services)
