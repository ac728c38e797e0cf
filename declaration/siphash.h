#pragma once
// SipHash with 128-bit output; the asset table's perfect hash uses the 1-3 rounds variant.
#include <cstdint>
#include <span>

namespace declaration {

struct SipHash128 {
    std::uint64_t first = 0;   // the word emitted after the first finalisation
    std::uint64_t second = 0;  // the word emitted after the second finalisation
};

// SipHash-c-d, 128-bit form. k0 and k1 are the key's two little-endian halves.
SipHash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::span<const std::uint8_t> message);

inline SipHash128 siphash13_128(std::uint64_t k0, std::uint64_t k1,
                                std::span<const std::uint8_t> message) {
    return siphash128(1, 3, k0, k1, message);
}

}  // namespace declaration
