# The references the planner is measured against: a bare WebKitGTK program serving the same
# built front end from memory, and the probe module that marks the start of any GTK contestant.
enable_language(ASM)
set(PLAIN_FILES ${CMAKE_BINARY_DIR}/generated/bench_plain_files)
add_custom_command(
  OUTPUT ${PLAIN_FILES}.S ${PLAIN_FILES}.cpp
  COMMAND ${CMAKE_COMMAND} -DDIST=${CMAKE_BINARY_DIR}/frontend-dist -DOUT=${PLAIN_FILES}
          -P ${CMAKE_CURRENT_SOURCE_DIR}/reference/embed_plain.cmake
  DEPENDS ${CMAKE_BINARY_DIR}/frontend-dist.stamp ${CMAKE_CURRENT_SOURCE_DIR}/reference/embed_plain.cmake
  VERBATIM)
add_executable(bare_webview ${CMAKE_CURRENT_SOURCE_DIR}/reference/bare_webview.cpp
                            ${PLAIN_FILES}.S ${PLAIN_FILES}.cpp)
add_dependencies(bare_webview frontend_dist)
target_link_libraries(bare_webview PRIVATE PkgConfig::WEBKIT)

add_library(velquist_page_probe MODULE ${CMAKE_CURRENT_SOURCE_DIR}/startup/page_probe.cpp)
target_link_libraries(velquist_page_probe PRIVATE PkgConfig::WEBKIT)
