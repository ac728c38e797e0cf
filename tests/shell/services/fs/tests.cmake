# The path, file-system and opener services.
velquist_test(path_service_test SOURCES ${TEST_DIR}/../path/path_service_test.cpp LIBS shell_services)
velquist_test(fs_service_test SOURCES ${TEST_DIR}/fs_service_test.cpp LIBS shell_services)
velquist_test(fs_text_decoding_test SOURCES ${TEST_DIR}/text_decoding_test.cpp LIBS shell_services)
velquist_test(fs_path_argument_test SOURCES ${TEST_DIR}/path_argument_test.cpp LIBS shell_services)
velquist_test(opener_service_test SOURCES ${TEST_DIR}/../opener/opener_service_test.cpp LIBS shell_services)

velquist_test_tool(NODE_EXECUTABLE node)
if(NODE_EXECUTABLE)
  add_test(NAME link_handling
           COMMAND ${NODE_EXECUTABLE} --test ${TEST_DIR}/../opener/link_handling.test.mjs)
  set_tests_properties(link_handling PROPERTIES
                       ENVIRONMENT "VELQUIST_SOURCE_DIR=${CMAKE_SOURCE_DIR}")
endif()
velquist_test(gio_opener_test SOURCES ${TEST_DIR}/../opener/gio_opener_test.cpp LIBS shell_platform_base)
add_dependencies(gio_opener_test fake-file-manager)
