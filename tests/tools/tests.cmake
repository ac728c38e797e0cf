velquist_test(embed_assets_test SOURCES ${TEST_DIR}/embed-assets/embed_assets_test.cpp
  LIBS embed_assets_core)

# Without the front end's packages the Vite step stops with advice instead of a stack of npm
# errors.
add_test(NAME frontend_build_needs_packages
  COMMAND ${CMAKE_COMMAND} -DFRONTEND_DIR=${CMAKE_BINARY_DIR}/no-frontend -DNPM=npm
          -DOUT_DIR=${CMAKE_BINARY_DIR}/no-frontend-dist -DSTAMP=${CMAKE_BINARY_DIR}/no-frontend.stamp
          -P ${CMAKE_SOURCE_DIR}/frontend/build-frontend.cmake)
set_tests_properties(frontend_build_needs_packages PROPERTIES
  PASS_REGULAR_EXPRESSION "packages are missing: run `npm ci` in")
