velquist_test(declaration_grants_test SOURCES ${TEST_DIR}/grants_test.cpp LIBS declaration)
velquist_test(declaration_manifests_test SOURCES ${TEST_DIR}/manifests_test.cpp LIBS declaration)
velquist_test(declaration_access_table_test SOURCES ${TEST_DIR}/access_table_test.cpp LIBS declaration)
