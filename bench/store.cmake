# The store file: from a set to the file on disk, against nlohmann's dump of the same data.
if(benchmark_FOUND)
  add_executable(store_bench ${CMAKE_CURRENT_SOURCE_DIR}/store/store_bench.cpp)
  target_link_libraries(store_bench PRIVATE shell_services benchmark::benchmark)
endif()
