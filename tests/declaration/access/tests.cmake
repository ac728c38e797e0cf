velquist_test(declaration_grants_test SOURCES ${TEST_DIR}/grants_test.cpp LIBS declaration)
