/*
 * Reads minisign public keys and signatures out of their base64-wrapped text and checks data
 * against them with libsodium's Ed25519 verification. Each decoder unwraps the outer base64,
 * splits the result into lines and decodes fixed-length base64 payload lines, copying fields out
 * by byte offset. Verification first compares key ids. It then checks the file signature, over the
 * data or over its BLAKE2b-512 digest, and finally the global signature that ties the trusted
 * comment to that file signature. The string overload chains both decoders into it.
 */
#include "shell/services/updater/minisign.h"

#include <sodium.h>

#include <algorithm>
#include <vector>

#include "shell/services/updater/base64_text.h"

namespace updater {
namespace {

// Splits on '\n' and drops one trailing '\r' per line, so CRLF text reads the same. A final
// newline adds no empty last line, while blank lines in between are kept so that line indexes stay
// fixed.
std::vector<std::string_view> split_lines(std::string_view text) {
    std::vector<std::string_view> lines;
    while (!text.empty()) {
        auto nl = text.find('\n');
        auto line = text.substr(0, nl);
        if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
        lines.push_back(line);
        if (nl == std::string_view::npos) break;
        text.remove_prefix(nl + 1);
    }
    return lines;
}

// One base64 line inside the minisign text, of an exact decoded length.
std::expected<std::vector<std::uint8_t>, std::string> decode_line(std::string_view line,
                                                                  std::size_t length) {
    auto bytes = decode_base64(line);
    // A wrong length is reported the same way as bad base64, so callers can index the bytes at
    // fixed offsets without further checks.
    if (!bytes || bytes->size() != length) return std::unexpected(kInvalidEncoding);
    return bytes;
}

template <std::size_t N>
void copy_into(std::array<std::uint8_t, N>& to, const std::uint8_t* from) {
    std::copy_n(from, N, to.begin());
}

}  // namespace

std::expected<MinisignKey, std::string> decode_minisign_key(std::string_view base64_text) {
    auto text = decode_base64_text(base64_text);
    if (!text) return std::unexpected(text.error());
    auto lines = split_lines(*text);
    // The first line is not read; the key payload is the second.
    if (lines.size() < 2) return std::unexpected(kInvalidEncoding);
    // 42 bytes: two algorithm bytes, an 8-byte key id at offset 2 and the 32-byte public key at
    // offset 10.
    auto bytes = decode_line(lines[1], 42);
    if (!bytes) return std::unexpected(bytes.error());
    const auto& b = *bytes;
    // Both the "Ed" and "ED" tags are accepted for a key; only a signature records whether it was
    // prehashed.
    if (b[0] != 'E' || (b[1] != 'd' && b[1] != 'D')) return std::unexpected(kUnsupportedAlgorithm);
    MinisignKey key;
    copy_into(key.key_id, b.data() + 2);
    copy_into(key.key, b.data() + 10);
    return key;
}

std::expected<MinisignSignature, std::string> decode_minisign_signature(
    std::string_view base64_text) {
    static constexpr std::string_view kTrusted = "trusted comment: ";
    auto text = decode_base64_text(base64_text);
    if (!text) return std::unexpected(text.error());
    auto lines = split_lines(*text);
    // The second, third and fourth lines are the signature payload, the trusted comment and the
    // global signature.
    if (lines.size() < 4) return std::unexpected(kInvalidEncoding);
    // 74 bytes: two algorithm bytes, the 8-byte key id at offset 2 and the 64-byte signature at
    // offset 10.
    auto sig = decode_line(lines[1], 74);
    if (!sig) return std::unexpected(sig.error());
    if (!lines[2].starts_with(kTrusted)) return std::unexpected(kInvalidEncoding);
    auto global = decode_line(lines[3], 64);
    if (!global) return std::unexpected(global.error());

    const auto& b = *sig;
    MinisignSignature out;
    if (b[0] != 'E' || (b[1] != 'd' && b[1] != 'D')) return std::unexpected(kUnsupportedAlgorithm);
    // verify_minisign branches on this flag to choose between signing input of the file bytes and
    // their digest.
    out.prehashed = b[1] == 'D';
    copy_into(out.key_id, b.data() + 2);
    copy_into(out.signature, b.data() + 10);
    // Only the text after the prefix is kept, and the global signature is checked against exactly
    // those bytes.
    out.trusted_comment = std::string(lines[2].substr(kTrusted.size()));
    copy_into(out.global_signature, global->data());
    return out;
}

std::expected<void, std::string> verify_minisign(const MinisignKey& key,
                                                 const MinisignSignature& sig,
                                                 std::span<const std::uint8_t> data) {
    // sodium_init may be called repeatedly; a negative result means the library could not start,
    // and this is reported as a failed verification.
    if (sodium_init() < 0) return std::unexpected(kVerificationFailed);
    // Mismatched ids are reported before any cryptography, giving a distinct error from a bad
    // signature.
    if (key.key_id != sig.key_id) return std::unexpected(kKeyMismatch);

    int rc;
    if (sig.prehashed) {
        // crypto_generichash_BYTES_MAX is 64, so this is the unkeyed 512-bit BLAKE2b digest of the
        // data.
        std::array<std::uint8_t, crypto_generichash_BYTES_MAX> digest{};
        crypto_generichash(digest.data(), digest.size(), data.data(), data.size(), nullptr, 0);
        rc = crypto_sign_verify_detached(sig.signature.data(), digest.data(), digest.size(),
                                         key.key.data());
    } else {
        rc = crypto_sign_verify_detached(sig.signature.data(), data.data(), data.size(),
                                         key.key.data());
    }
    if (rc != 0) return std::unexpected(kVerificationFailed);

    // The global signature covers the 64 signature bytes followed by the trusted comment, so an
    // edited comment fails here even when the file signature held.
    std::vector<std::uint8_t> global(sig.signature.begin(), sig.signature.end());
    global.insert(global.end(), sig.trusted_comment.begin(), sig.trusted_comment.end());
    if (crypto_sign_verify_detached(sig.global_signature.data(), global.data(), global.size(),
                                    key.key.data()) != 0)
        return std::unexpected(kVerificationFailed);
    return {};
}

std::expected<void, std::string> verify_minisign(std::string_view key_text,
                                                 std::string_view sig_text,
                                                 std::span<const std::uint8_t> data) {
    // A key error is returned before the signature text is decoded.
    auto key = decode_minisign_key(key_text);
    if (!key) return std::unexpected(key.error());
    auto sig = decode_minisign_signature(sig_text);
    if (!sig) return std::unexpected(sig.error());
    return verify_minisign(*key, *sig, data);
}

}  // namespace updater
