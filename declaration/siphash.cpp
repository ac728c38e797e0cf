/*
 * Computes the 128-bit SipHash form with caller-chosen compression and finalization round counts.
 * The key seeds four state words, and each 8-byte little-endian block of the message is absorbed
 * with c_rounds rounds. A final word carries the leftover bytes and the length. Two finalization
 * passes of d_rounds each then give the two output halves.
 */
#include "declaration/siphash.h"

#include <bit>

namespace declaration {
namespace {

struct State {
    std::uint64_t v0, v1, v2, v3;

    void round() {
        v0 += v1;
        v1 = std::rotl(v1, 13);
        v1 ^= v0;
        v0 = std::rotl(v0, 32);
        v2 += v3;
        v3 = std::rotl(v3, 16);
        v3 ^= v2;
        v0 += v3;
        v3 = std::rotl(v3, 21);
        v3 ^= v0;
        v2 += v1;
        v1 = std::rotl(v1, 17);
        v1 ^= v2;
        v2 = std::rotl(v2, 32);
    }
    void rounds(int n) {
        for (int i = 0; i < n; ++i) round();
    }
    void absorb(std::uint64_t m, int c_rounds) {
        v3 ^= m;
        rounds(c_rounds);
        v0 ^= m;
    }
    std::uint64_t word() const { return v0 ^ v1 ^ v2 ^ v3; }
};

// Reads n bytes little-endian into the low bytes of a word; n of 0 gives 0, which becomes the tail
// word's data when the length is divisible by 8.
std::uint64_t load_le(const std::uint8_t* p, std::size_t n) {
    std::uint64_t m = 0;
    for (std::size_t i = 0; i < n; ++i) m |= std::uint64_t{p[i]} << (8 * i);
    return m;
}

}  // namespace

SipHash128 siphash128(int c_rounds, int d_rounds, std::uint64_t k0, std::uint64_t k1,
                      std::span<const std::uint8_t> message) {
    State s{k0 ^ 0x736f6d6570736575ULL, k1 ^ 0x646f72616e646f6dULL, k0 ^ 0x6c7967656e657261ULL,
            k1 ^ 0x7465646279746573ULL};
    s.v1 ^= 0xee;  // marks the 128-bit output form

    // Rounds down to a multiple of 8; for example 11 bytes give one whole block and three tail
    // bytes.
    const std::size_t whole = message.size() & ~std::size_t{7};
    for (std::size_t i = 0; i < whole; i += 8) s.absorb(load_le(message.data() + i, 8), c_rounds);
    // The top byte holds the length modulo 256, since the shift drops higher bits; for 11 bytes it
    // is 0x0b, above bytes 8 to 10.
    const std::uint64_t last = (std::uint64_t{message.size()} << 56) |
                               load_le(message.data() + whole, message.size() - whole);
    s.absorb(last, c_rounds);

    SipHash128 out;
    s.v2 ^= 0xee;
    s.rounds(d_rounds);
    // The second half continues from this same state rather than from a fresh one.
    out.first = s.word();
    s.v1 ^= 0xdd;
    s.rounds(d_rounds);
    out.second = s.word();
    return out;
}

}  // namespace declaration
