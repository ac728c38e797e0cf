/*
 * Makes the bridge key: 16 random bytes from libsodium, encoded with the Z85 alphabet into 20
 * characters.
 */
#include <sodium.h>

#include <array>
#include <stdexcept>

#include "shell/bridge/dispatcher.h"

namespace shell {

namespace {
// ZeroMQ RFC 32 alphabet.
constexpr char kZ85[] =
    "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
}  // namespace

std::string z85_encode(const std::uint8_t* data, std::size_t len) {
    std::string out;
    out.reserve(len / 4 * 5);
    // Only whole 4-byte groups are encoded; 1 to 3 trailing bytes are left out.
    for (std::size_t i = 0; i + 4 <= len; i += 4) {
        // The group is read as a big-endian 32-bit number.
        std::uint32_t v = (std::uint32_t{data[i]} << 24) | (std::uint32_t{data[i + 1]} << 16) |
                          (std::uint32_t{data[i + 2]} << 8) | std::uint32_t{data[i + 3]};
        char group[5];
        // Base-85 digits are filled from the last place, so the most significant comes first.
        for (int k = 4; k >= 0; --k) {
            group[k] = kZ85[v % 85];
            v /= 85;
        }
        out.append(group, 5);
    }
    return out;
}

std::string make_bridge_key() {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not be initialised");
    std::array<std::uint8_t, 16> bytes;
    randombytes_buf(bytes.data(), bytes.size());
    return z85_encode(bytes.data(), bytes.size());
}

}  // namespace shell
