/*
 * Byte-level helpers for bridge headers and URLs: ASCII-only case and whitespace handling with no
 * locale, a strict UTF-8 validator and a plain decimal parser.
 */
#include "shell/bridge/text.h"

#include <charconv>
#include <cstdint>

namespace shell {

int hex_digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::string ascii_lower(std::string_view s) {
    std::string out(s);
    for (char& c : out)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return out;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

bool is_valid_utf8(std::string_view s) {
    std::size_t i = 0;
    while (i < s.size()) {
        auto b = static_cast<std::uint8_t>(s[i]);
        std::size_t len;
        std::uint32_t cp;
        // The lead byte fixes the length and its payload bits: 110xxxxx gives 2 bytes, 1110xxxx 3,
        // 11110xxx 4; a stray continuation byte (10xxxxxx) or 0xf8 and above as a lead fails.
        if (b < 0x80) {
            ++i;
            continue;
        } else if ((b & 0xe0) == 0xc0) {
            len = 2, cp = b & 0x1f;
        } else if ((b & 0xf0) == 0xe0) {
            len = 3, cp = b & 0x0f;
        } else if ((b & 0xf8) == 0xf0) {
            len = 4, cp = b & 0x07;
        } else {
            return false;
        }
        // A sequence cut off by the end of the string fails.
        if (i + len > s.size()) return false;
        for (std::size_t k = 1; k < len; ++k) {
            auto c = static_cast<std::uint8_t>(s[i + k]);
            if ((c & 0xc0) != 0x80) return false;
            cp = (cp << 6) | (c & 0x3f);
        }
        // Overlong forms, surrogates and values past U+10FFFF are not UTF-8.
        static constexpr std::uint32_t min_for_len[] = {0, 0, 0x80, 0x800, 0x10000};
        // Example: C0 AF decodes to 0x2f, below 0x80 for two bytes, so this overlong slash fails;
        // ED A0 80 decodes to 0xd800, a surrogate, and fails too.
        if (cp < min_for_len[len] || cp > 0x10ffff || (cp >= 0xd800 && cp <= 0xdfff)) return false;
        i += len;
    }
    return true;
}

std::optional<std::uint32_t> parse_u32(std::string_view text) {
    // Ten digits keep the value below 10^10, which fits in 64 bits, so from_chars cannot overflow;
    // leading zeros count toward the ten, so "00000000001" fails.
    if (text.empty() || text.size() > 10) return std::nullopt;
    if (text.find_first_not_of("0123456789") != std::string_view::npos) return std::nullopt;
    std::uint64_t v = 0;
    std::from_chars(text.data(), text.data() + text.size(), v);
    // Example: "4294967295" passes, "4294967296" is refused here.
    if (v > 0xffffffffu) return std::nullopt;
    return static_cast<std::uint32_t>(v);
}

}  // namespace shell
