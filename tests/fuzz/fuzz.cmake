# libFuzzer targets for the parsers and scopes that take outside input (-DVELQUIST_FUZZ=ON).
#
# The code needs std::expected, which libstdc++ 12 offers only to compilers with C++20's full
# concepts; Debian's clang 14 lacks them. So GCC builds everything with its own sanitizers and
# edge instrumentation (-fsanitize-coverage=trace-pc,trace-cmp), and the targets link clang's
# libFuzzer driver with coverage_counters.cpp turning GCC's edge hooks into libFuzzer's counters.
if(NOT CMAKE_CXX_COMPILER_ID STREQUAL "GNU")
  message(FATAL_ERROR "VELQUIST_FUZZ builds with GCC (see tests/fuzz/fuzz.cmake)")
endif()
file(GLOB VELQUIST_LIBFUZZER_CANDIDATES
     /usr/lib/llvm-*/lib/clang/*/lib/linux/libclang_rt.fuzzer-x86_64.a)
list(SORT VELQUIST_LIBFUZZER_CANDIDATES COMPARE NATURAL ORDER DESCENDING)
list(GET VELQUIST_LIBFUZZER_CANDIDATES 0 VELQUIST_LIBFUZZER)
if(NOT VELQUIST_LIBFUZZER)
  message(FATAL_ERROR "libFuzzer not found: install libclang-rt-14-dev")
endif()
find_program(VELQUIST_OBJCOPY objcopy REQUIRED)

# Everything is built with the sanitizers; the fuzzed libraries also get coverage hooks.
add_compile_options(-fsanitize=address,undefined -fno-omit-frame-pointer -fno-sanitize-recover=undefined)
add_link_options(-fsanitize=address,undefined)
set(VELQUIST_FUZZ_COVERAGE -fsanitize-coverage=trace-pc,trace-cmp)

cmake_language(DEFER DIRECTORY ${CMAKE_SOURCE_DIR} CALL include
               ${CMAKE_SOURCE_DIR}/tests/fuzz/fuzz_targets.cmake)
