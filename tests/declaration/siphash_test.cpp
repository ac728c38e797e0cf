#include "declaration/siphash.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace declaration {
namespace {

struct Vector {
    int c, d;
    std::size_t length;
    const char* hex;  // the 16 output bytes: first word, then second, each little-endian
};

// Rows from siphash_vectors.sh (OpenSSL). The 2-4 rows for 0, 1 and 7 bytes are also the
// authors' published 128-bit vectors.
constexpr Vector kVectors[] = {
    {2, 4, 0, "a3817f04ba25a8e66df67214c7550293"},  {2, 4, 1, "da87c1d86b99af44347659119b22fc45"},
    {2, 4, 7, "a1f1ebbed8dbc153c0b84aa61ff08239"},  {2, 4, 8, "3b62a9ba6258f5610f83e264f31497b4"},
    {2, 4, 15, "5493e99933b0a8117e08ec0f97cfc3d9"}, {2, 4, 16, "6ee2a4ca67b054bbfd3315bf85230577"},
    {2, 4, 63, "5150d1772f50834a503e069a973fbd7c"}, {1, 3, 0, "e77ebcb22788a5befd62db6add303001"},
    {1, 3, 1, "fc6f370460d3eda85e0573cc2b2ff063"},  {1, 3, 7, "1084b923f2aae0c3a62f2ec80848ab77"},
    {1, 3, 8, "aa12fee1d5e3dab4724f16ab35f9c799"},  {1, 3, 15, "c17e5505b2bd526c2921cdec1e7e0109"},
    {1, 3, 16, "d0a8d95715518eebb513b0f83d9e1793"}, {1, 3, 63, "4c5800e34efe426f079f6b0aa75260ad"},
};

std::string hex_le(SipHash128 h) {
    std::string out;
    char buf[3];
    for (std::uint64_t word : {h.first, h.second})
        for (int i = 0; i < 8; ++i) {
            std::snprintf(buf, sizeof buf, "%02x", static_cast<unsigned>((word >> (8 * i)) & 0xff));
            out += buf;
        }
    return out;
}

TEST(SipHash, MatchesReferenceVectorsForBothRoundCounts) {
    const std::uint64_t k0 = 0x0706050403020100ULL, k1 = 0x0f0e0d0c0b0a0908ULL;
    for (const Vector& v : kVectors) {
        std::vector<std::uint8_t> message(v.length);
        for (std::size_t i = 0; i < v.length; ++i) message[i] = static_cast<std::uint8_t>(i);
        EXPECT_EQ(hex_le(siphash128(v.c, v.d, k0, k1, message)), v.hex)
            << "SipHash-" << v.c << "-" << v.d << ", " << v.length << " bytes";
    }
}

TEST(SipHash, LookupFormKeysOnlyTheSecondHalf) {
    // As the asset table hashes a key: k0 = 0, k1 = the table's hash key. From OpenSSL with the
    // key bytes 00*8 then k1 little-endian.
    const std::string key = "/index.html";
    const std::vector<std::uint8_t> bytes(key.begin(), key.end());
    EXPECT_EQ(hex_le(siphash13_128(0, 0x1234567890abcdefULL, bytes)),
              "96254af00bf04c1bdc2079417a72b44e");
}

}  // namespace
}  // namespace declaration
