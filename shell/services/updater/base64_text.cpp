/*
 * Decodes standard base64 with required padding. The text is scanned first, so a failure can name
 * the first bad byte and its offset; libsodium then does the decoding. decode_base64_text also
 * requires the decoded bytes to be well-formed UTF-8.
 */
#include "shell/services/updater/base64_text.h"

#include <sodium.h>

namespace updater {
namespace {

// Only the 64 symbols of the standard alphabet pass; '-', '_', whitespace and line breaks all
// produce the invalid-byte message.
bool is_base64_symbol(unsigned char c) {
    return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
           c == '/';
}

// n is the number of continuation bytes after the lead byte. Overlong forms, surrogates and code
// points above U+10FFFF are refused.
bool valid_utf8(const std::vector<std::uint8_t>& b) {
    std::size_t i = 0;
    while (i < b.size()) {
        std::uint8_t c = b[i];
        std::size_t n;
        std::uint32_t cp;
        if (c < 0x80) {
            ++i;
            continue;
        }
        if ((c & 0xE0) == 0xC0) {
            n = 1;
            cp = c & 0x1F;
        } else if ((c & 0xF0) == 0xE0) {
            n = 2;
            cp = c & 0x0F;
        } else if ((c & 0xF8) == 0xF0) {
            n = 3;
            cp = c & 0x07;
        } else
            return false;
        // The last continuation byte must lie inside the buffer. With 5 bytes, a two-byte lead at
        // index 4 gives 4 + 1 >= 5, so the sequence is refused as cut short.
        if (i + n >= b.size()) return false;
        for (std::size_t k = 1; k <= n; ++k) {
            if ((b[i + k] & 0xC0) != 0x80) return false;
            cp = (cp << 6) | (b[i + k] & 0x3F);
        }
        // kMin[n] is the smallest code point that needs n continuation bytes. For example, C0 80
        // decodes to 0, which is below 0x80, so it is refused as overlong.
        static constexpr std::uint32_t kMin[] = {0, 0x80, 0x800, 0x10000};
        if (cp < kMin[n] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return false;
        i += n + 1;
    }
    return true;
}

}  // namespace

std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text) {
    // libsodium only reports failure; find the first offending byte ourselves for the message.
    std::size_t symbols = 0;
    for (std::size_t i = 0; i < text.size(); ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (is_base64_symbol(c)) {
            ++symbols;
            continue;
        }
        if (c == '=') {
            // The '=' run must reach the end, be one or two long and complete a group of four.
            // "QQ==" has 2 symbols and 2 pads, 4 in all, so it passes.
            std::size_t pad = text.size() - i;
            bool all_pad = text.substr(i).find_first_not_of('=') == std::string_view::npos;
            if (!all_pad || pad > 2 || (symbols + pad) % 4 != 0)
                return std::unexpected("Invalid padding");
            break;
        }
        return std::unexpected("Invalid byte " + std::to_string(c) + ", offset " +
                               std::to_string(i) + ".");
    }
    // Catches text without '=' whose length is not a multiple of four, such as "QQ".
    if (text.size() % 4 != 0) return std::unexpected("Invalid padding");
    if (text.empty()) return std::vector<std::uint8_t>{};
    // Three bytes per group of four is an upper bound; the real length comes back in len, and
    // "QQ==" gives one byte.
    std::vector<std::uint8_t> out(text.size() / 4 * 3);
    std::size_t len = 0;
    const char* end = nullptr;
    // Any failure left after the scan, including libsodium stopping before the end of the text, is
    // reported as a bad last symbol.
    if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, &end,
                          sodium_base64_VARIANT_ORIGINAL) != 0 ||
        end != text.data() + text.size())
        return std::unexpected("Invalid last symbol");
    out.resize(len);
    return out;
}

std::expected<std::string, std::string> decode_base64_text(std::string_view text) {
    auto bytes = decode_base64(text);
    if (!bytes) return std::unexpected(bytes.error());
    if (!valid_utf8(*bytes))
        return std::unexpected("Failed to decode the signature text `" + std::string(text) +
                               "` as UTF-8: use the whole contents of the .sig file that the build "
                               "made next to the update package");
    return std::string(bytes->begin(), bytes->end());
}

}  // namespace updater
