# The key-value store service.
set(STORE_TEST_LIBS shell_services)
foreach(name store_format store_file_reader store_file_writer store_path store_service store_sharing)
  velquist_test(${name}_test SOURCES ${TEST_DIR}/${name}_test.cpp LIBS ${STORE_TEST_LIBS})
endforeach()
velquist_test(store_confinement_test SOURCES ${TEST_DIR}/store_confinement_test.cpp LIBS ${STORE_TEST_LIBS})
