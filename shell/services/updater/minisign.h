#pragma once
// Minisign public keys and signatures, verified with libsodium.
#include <array>
#include <cstdint>
#include <expected>
#include <span>
#include <string>
#include <string_view>

namespace updater {

struct MinisignKey {
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 32> key{};
};

struct MinisignSignature {
    bool prehashed = false;  // "ED": the signature covers the BLAKE2b-512 digest of the file
    std::array<std::uint8_t, 8> key_id{};
    std::array<std::uint8_t, 64> signature{};
    std::string trusted_comment;
    std::array<std::uint8_t, 64> global_signature{};
};

inline constexpr const char* kInvalidEncoding = "Invalid encoding in minisign data";
inline constexpr const char* kUnsupportedAlgorithm =
    "This signature algorithm is not supported by this implementation";
inline constexpr const char* kKeyMismatch =
    "The signature was created with a different key than the one provided";
inline constexpr const char* kVerificationFailed = "The signature verification failed";

// Both take the base64 text that wraps the key or signature file's contents.
std::expected<MinisignKey, std::string> decode_minisign_key(std::string_view base64_text);
std::expected<MinisignSignature, std::string> decode_minisign_signature(
    std::string_view base64_text);

std::expected<void, std::string> verify_minisign(const MinisignKey& key,
                                                 const MinisignSignature& sig,
                                                 std::span<const std::uint8_t> data);

// Decodes both texts and verifies.
std::expected<void, std::string> verify_minisign(std::string_view key_text,
                                                 std::string_view sig_text,
                                                 std::span<const std::uint8_t> data);

}  // namespace updater
