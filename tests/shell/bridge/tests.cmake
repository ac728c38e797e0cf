velquist_test(bridge_transport_test SOURCES ${TEST_DIR}/transport_test.cpp LIBS shell_bridge)
velquist_test(bridge_dispatcher_test SOURCES ${TEST_DIR}/dispatcher_test.cpp LIBS shell_bridge)
velquist_test(bridge_key_test SOURCES ${TEST_DIR}/bridge_key_test.cpp LIBS shell_bridge)
velquist_test(bridge_channel_test SOURCES ${TEST_DIR}/channel_test.cpp LIBS shell_bridge)
velquist_test(bridge_resource_table_test SOURCES ${TEST_DIR}/resource_table_test.cpp LIBS shell_bridge)
velquist_test(bridge_page_messages_test SOURCES ${TEST_DIR}/page_messages_test.cpp LIBS shell_bridge)
# The own command handler lives in host/, which builds only the executable.
velquist_test(command_handler_test
  SOURCES ${CMAKE_SOURCE_DIR}/tests/host/command_handler_test.cpp ${CMAKE_SOURCE_DIR}/host/command_handler.cpp
  LIBS shell_bridge)

find_program(NODE_EXECUTABLE node REQUIRED)
add_test(NAME bridge_script COMMAND ${NODE_EXECUTABLE} --test ${TEST_DIR}/bridge_script.test.mjs)
velquist_test(bridge_page_json_test SOURCES ${TEST_DIR}/page_json_test.cpp LIBS shell_bridge)
velquist_test(bridge_body_parts_test SOURCES ${TEST_DIR}/body_parts_test.cpp LIBS shell_bridge)
velquist_test(bridge_intake_test SOURCES ${TEST_DIR}/intake_test.cpp LIBS shell_bridge)
