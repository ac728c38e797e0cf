velquist_test(platform_env_test SOURCES ${TEST_DIR}/env_test.cpp LIBS shell_platform_base declaration)
velquist_test(data_folder_test SOURCES ${TEST_DIR}/data_folder_test.cpp LIBS shell_platform_base)
velquist_test(page_origin_test SOURCES ${TEST_DIR}/linux/page_origin_test.cpp LIBS shell_platform)
velquist_test(main_window_test SOURCES ${TEST_DIR}/linux/main_window_test.cpp LIBS shell_platform)
velquist_test(runtime_dialog_test SOURCES ${TEST_DIR}/linux/runtime_dialog_test.cpp LIBS shell_platform)
velquist_test(webview_service_test SOURCES ${CMAKE_SOURCE_DIR}/tests/shell/services/webview/webview_service_test.cpp
  LIBS shell_services)
velquist_test(request_body_test SOURCES ${TEST_DIR}/linux/request_body_test.cpp LIBS shell_platform)
velquist_test(main_loop_test SOURCES ${TEST_DIR}/linux/main_loop_test.cpp LIBS shell_platform)

# A file manager on a private session bus, for the opener's tests and the end-to-end tests.
add_executable(fake-file-manager ${TEST_DIR}/fake_file_manager.cpp)
target_link_libraries(fake-file-manager PRIVATE PkgConfig::GIO)
set_target_properties(fake-file-manager PROPERTIES RUNTIME_OUTPUT_DIRECTORY ${CMAKE_BINARY_DIR})
