# The updater service. Its sources are built once more into a library of their own, so these
# tests do not depend on the other services building.
file(GLOB UPDATER_SOURCES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/shell/services/updater/*.cpp)
add_library(updater_under_test STATIC ${UPDATER_SOURCES})
target_link_libraries(updater_under_test PUBLIC shell_bridge shell_platform_base PkgConfig::CURL PkgConfig::SODIUM
  PkgConfig::LIBZIP nlohmann_json::nlohmann_json)

foreach(name settings endpoint_url rfc3339 manifest platform_keys proxy check exchange_bounds
             download minisign installer_args zip_extract install updater_service)
  velquist_test(updater_${name}_test SOURCES ${TEST_DIR}/${name}_test.cpp LIBS updater_under_test)
endforeach()
target_compile_definitions(updater_updater_service_test PRIVATE
  UPDATER_TEST_SERVER="${TEST_DIR}/https_server.py")
# Beside the file and opener services, on the host's own threads.
velquist_test(updater_stuck_checks_test SOURCES ${TEST_DIR}/stuck_checks_test.cpp LIBS shell_services)
velquist_test(launcher_test SOURCES ${TEST_DIR}/../../platform/launcher_test.cpp LIBS shell_platform_base)
