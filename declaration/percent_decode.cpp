/*
 * Decodes %XX escapes byte by byte, leniently or strictly, with both decoders sharing one escape
 * parser.
 */
#include "declaration/percent_decode.h"

namespace declaration {
namespace {

// Value of one hex digit in either letter case, or -1 for any other character.
int hex_value(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Appends the byte that the escape at text[i] stands for; false when it stands for none.
bool decode_escape(std::string_view text, std::size_t i, std::string& out) {
    // Both digit positions must lie inside the text; for "a%2" at i=1, i+2 is 3, which equals the
    // size, so there is no escape.
    if (i + 2 >= text.size()) return false;
    const int hi = hex_value(text[i + 1]);
    const int lo = hex_value(text[i + 2]);
    if (hi < 0 || lo < 0) return false;
    // For example "%2F" gives 2*16+15 = 47.
    out.push_back(static_cast<char>(hi * 16 + lo));
    return true;
}

}  // namespace

std::string percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] == '%' && decode_escape(text, i, out)) {
            // Together with the loop's ++i, this skips the '%' and both digits.
            i += 2;
            continue;
        }
        // A '%' that starts no valid escape is copied as is, so "a%2" stays "a%2".
        out.push_back(text[i]);
    }
    return out;
}

std::optional<std::string> strict_percent_decode(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (text[i] != '%') {
            out.push_back(text[i]);
            continue;
        }
        // Stops at the first bad escape and discards whatever was decoded so far.
        if (!decode_escape(text, i, out)) return std::nullopt;
        i += 2;
    }
    return out;
}

}  // namespace declaration
