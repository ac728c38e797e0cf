# Verifying an update package's minisign signature (prehashed form) against libsodium's bare
# BLAKE2b-512 over the same 100 MiB buffer: the check should cost little beyond the hash.
if(benchmark_FOUND)
  add_executable(updater_bench ${CMAKE_CURRENT_SOURCE_DIR}/updater/verify_bench.cpp
    ${CMAKE_SOURCE_DIR}/shell/services/updater/minisign.cpp
    ${CMAKE_SOURCE_DIR}/shell/services/updater/base64_text.cpp)
  target_link_libraries(updater_bench PRIVATE PkgConfig::SODIUM benchmark::benchmark)
endif()
