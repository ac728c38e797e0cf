velquist_test(embed_assets_test SOURCES ${TEST_DIR}/embed-assets/embed_assets_test.cpp
  LIBS embed_assets_core)
