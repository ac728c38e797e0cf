# The embedded assets answered one by one, against a plain copy of their bytes.
if(benchmark_FOUND)
  add_executable(assets_bench ${CMAKE_CURRENT_SOURCE_DIR}/assets/assets_bench.cpp)
  target_link_libraries(assets_bench PRIVATE embedded_assets declaration benchmark::benchmark)
endif()
