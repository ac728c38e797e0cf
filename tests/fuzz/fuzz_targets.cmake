# The fuzz targets, defined once every library of the tree exists. Build them with the target
# fuzz_targets: the libraries carry coverage hooks that only these executables provide.
set(FUZZ_DIR ${CMAKE_SOURCE_DIR}/tests/fuzz)

foreach(lib declaration shell_scope shell_bridge shell_services shell_runtime)
  target_compile_options(${lib} PRIVATE ${VELQUIST_FUZZ_COVERAGE})
endforeach()

# The driver defines a hook for the trace-pc form that only stops the run; ours must win.
set(VELQUIST_LIBFUZZER_GCC ${CMAKE_BINARY_DIR}/fuzz/libfuzzer_gcc.a)
add_custom_command(
  OUTPUT ${VELQUIST_LIBFUZZER_GCC}
  COMMAND ${CMAKE_COMMAND} -E make_directory ${CMAKE_BINARY_DIR}/fuzz
  COMMAND ${VELQUIST_OBJCOPY} --weaken-symbol=__sanitizer_cov_trace_pc ${VELQUIST_LIBFUZZER}
          ${VELQUIST_LIBFUZZER_GCC}
  DEPENDS ${VELQUIST_LIBFUZZER}
  VERBATIM)
add_custom_target(fuzz_driver DEPENDS ${VELQUIST_LIBFUZZER_GCC})
add_library(fuzz_coverage STATIC ${FUZZ_DIR}/coverage_counters.cpp)
add_dependencies(fuzz_coverage fuzz_driver)
target_link_libraries(fuzz_coverage PUBLIC ${VELQUIST_LIBFUZZER_GCC})

file(GLOB_RECURSE FUZZ_ASSET_FILES CONFIGURE_DEPENDS ${CMAKE_SOURCE_DIR}/tests/fixtures/assets/*)
velquist_embed_assets(fuzz_assets ${CMAKE_SOURCE_DIR}/tests/fixtures/assets fuzz_asset_descriptor
  DEPENDS ${FUZZ_ASSET_FILES})

add_custom_target(fuzz_targets)
# velquist_fuzz(<name> <libraries>): tests/fuzz/<name>_fuzz.cpp as the executable <name>_fuzz.
function(velquist_fuzz name)
  add_executable(${name}_fuzz ${FUZZ_DIR}/${name}_fuzz.cpp)
  target_compile_options(${name}_fuzz PRIVATE ${VELQUIST_FUZZ_COVERAGE})
  target_link_libraries(${name}_fuzz PRIVATE ${ARGN} fuzz_coverage)
  add_dependencies(fuzz_targets ${name}_fuzz)
endfunction()

velquist_fuzz(asset_request fuzz_assets)
velquist_fuzz(store_file shell_services)
velquist_fuzz(manifest shell_services)
velquist_fuzz(minisign shell_services)
velquist_fuzz(zip_extract shell_services)
velquist_fuzz(path_scope shell_scope)
velquist_fuzz(bridge_request shell_bridge)
velquist_fuzz(page_json shell_services)
