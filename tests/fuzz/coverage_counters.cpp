// GCC's -fsanitize-coverage=trace-pc calls one hook at the start of every basic block. This turns
// those calls into edge counters (previous block ^ this block, as AFL does) in one table that
// libFuzzer reads like the counters clang would have placed inline.
#include <cstddef>
#include <cstdint>

extern "C" void __sanitizer_cov_8bit_counters_init(std::uint8_t* begin, std::uint8_t* end);

namespace {

constexpr unsigned kCounterBits = 18;
constexpr std::size_t kCounters = std::size_t{1} << kCounterBits;
alignas(64) std::uint8_t counters[kCounters];
thread_local std::uintptr_t previous_block = 0;

struct Registration {
    Registration() { __sanitizer_cov_8bit_counters_init(counters, counters + kCounters); }
} registration;

}  // namespace

extern "C" __attribute__((no_sanitize_address, no_sanitize_undefined)) void
__sanitizer_cov_trace_pc() {
    auto pc = reinterpret_cast<std::uintptr_t>(__builtin_return_address(0));
    // Code addresses differ in their low bits; a multiplicative hash spreads them over the table.
    std::uintptr_t block = (pc * 0x9E3779B97F4A7C15ull) >> (64 - kCounterBits);
    counters[block ^ previous_block]++;
    previous_block = block >> 1;
}

// GCC also traces floating-point comparisons; libFuzzer has no use for them.
extern "C" void __sanitizer_cov_trace_cmpf(float, float) {}
extern "C" void __sanitizer_cov_trace_cmpd(double, double) {}
