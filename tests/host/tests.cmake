# Start-up tests. (The own command handler's test is registered with the bridge's tests.)
velquist_test(large_stack_thread_test SOURCES ${TEST_DIR}/large_stack_thread_test.cpp LIBS host_core)
velquist_test(host_guards_test SOURCES ${TEST_DIR}/guards_test.cpp ${CMAKE_SOURCE_DIR}/host/alloc.cpp
  LIBS host_core)
velquist_test(startup_test SOURCES ${TEST_DIR}/startup_test.cpp LIBS shell_platform_base)
add_dependencies(startup_test velquist velquist-test)
