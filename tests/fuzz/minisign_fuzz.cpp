// Minisign key and signature files and the data they sign. The input is the key file, a NUL,
// the signature file, a NUL and the data; the files are wrapped in base64 here as the updater
// receives them, so the fuzzer works on the files' own lines. The raw input is also given to
// the decoders as base64 text.
#include <sodium.h>

#include <string>

#include "shell/services/updater/minisign.h"
#include "tests/fuzz/fuzz_input.h"

namespace {

std::string to_base64(std::string_view bytes) {
    std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()),
                      bytes.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const bool ready = sodium_init() >= 0;
    fuzz::check(ready, "libsodium did not start");
    std::string_view raw = fuzz::as_text(data, size);
    (void)updater::decode_minisign_key(raw);
    (void)updater::decode_minisign_signature(raw);

    auto parts = fuzz::split(raw, '\0', 3);
    if (parts.size() < 2) return 0;
    std::string_view signed_data = parts.size() == 3 ? parts[2] : std::string_view{};
    auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(signed_data.data()), signed_data.size());
    std::string key_text = to_base64(parts[0]), sig_text = to_base64(parts[1]);

    auto by_text = updater::verify_minisign(key_text, sig_text, bytes);
    auto key = updater::decode_minisign_key(key_text);
    auto sig = updater::decode_minisign_signature(sig_text);
    if (key && sig) {
        auto by_parts = updater::verify_minisign(*key, *sig, bytes);
        fuzz::check(by_parts.has_value() == by_text.has_value(), "the two ways to verify disagree");
    } else {
        fuzz::check(!by_text, "verified with a key or signature that does not decode");
    }
    return 0;
}
