# A small table built by the same generator from tests/fixtures/assets, so the lookup and the
# handler are tested without the Vite build.
file(GLOB_RECURSE FIXTURE_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/assets/*)
velquist_embed_assets(fixture_assets ${CMAKE_SOURCE_DIR}/tests/fixtures/assets
  fixture_asset_descriptor DEPENDS ${FIXTURE_ASSET_FILES})

velquist_test(siphash_test SOURCES ${TEST_DIR}/siphash_test.cpp LIBS declaration)
velquist_test(asset_table_test SOURCES ${TEST_DIR}/asset_table_test.cpp LIBS fixture_assets)
velquist_test(asset_handler_test SOURCES ${TEST_DIR}/asset_handler_test.cpp LIBS fixture_assets)
velquist_test(content_type_test SOURCES ${TEST_DIR}/content_type_test.cpp LIBS declaration)
velquist_test(utf8_lossy_test SOURCES ${TEST_DIR}/utf8_lossy_test.cpp LIBS declaration)
velquist_test(asset_key_test SOURCES ${TEST_DIR}/asset_key_test.cpp LIBS declaration)
velquist_test(url_test SOURCES ${TEST_DIR}/url_test.cpp LIBS declaration)
velquist_test(update_key_test SOURCES ${TEST_DIR}/update_key_test.cpp LIBS declaration)

pkg_check_modules(TEST_LIBPNG REQUIRED IMPORTED_TARGET libpng)
velquist_test(declaration_test SOURCES ${TEST_DIR}/declaration_test.cpp
  LIBS fixture_assets PkgConfig::TEST_LIBPNG)

# The generated resource script must compile for Windows. The host C compiler preprocesses it,
# since no MinGW compiler is installed next to windres.
velquist_test_tool(WINDRES_EXECUTABLE x86_64-w64-mingw32-windres)
if(WINDRES_EXECUTABLE)
  add_test(NAME windows_resources_compile
    COMMAND ${WINDRES_EXECUTABLE} --preprocessor=${CMAKE_C_COMPILER} --preprocessor-arg=-E
            --preprocessor-arg=-xc --preprocessor-arg=-DRC_INVOKED
            --input ${VELQUIST_RESOURCE_SCRIPT} --output-format=coff
            --output ${CMAKE_BINARY_DIR}/velquist-resources.o)
endif()

# The real table needs the Vite build, so it is tested only where the front end's packages are
# installed (the executable needs them anyway).
if(EXISTS ${CMAKE_SOURCE_DIR}/frontend/node_modules/.bin/vite)
  velquist_test(embedded_assets_test SOURCES ${TEST_DIR}/embedded_assets_test.cpp
    LIBS embedded_assets)
endif()
