/*
 * Turns arbitrary bytes into a quoted C++ string literal, split into concatenated pieces when a
 * line reaches the width. Printable ASCII is copied as is, and every other byte becomes a
 * three-digit octal escape.
 */
#include "tools/embed-assets/cpp_literal.h"

namespace embed {

std::string cpp_string_literal(std::span<const std::uint8_t> bytes, std::size_t line_width) {
    std::string out = "\"";
    std::size_t line = 0;
    for (std::uint8_t b : bytes) {
        // The width is checked before each byte, so a line can run up to three characters past it
        // when an escape comes last.
        if (line >= line_width) {
            out += "\"\n    \"";
            line = 0;
        }
        // '?' is escaped too, so no "??" sequence ever reads as a trigraph in older modes.
        if (b >= 0x20 && b < 0x7F && b != '"' && b != '\\' && b != '?') {
            out.push_back(static_cast<char>(b));
            ++line;
        } else {
            // The three octal digits come from bits 8-6, 5-3 and 2-0, so 0xFF gives \377 and 0x0A
            // gives \012.
            const char esc[] = {'\\', static_cast<char>('0' + (b >> 6)),
                                static_cast<char>('0' + ((b >> 3) & 7)),
                                static_cast<char>('0' + (b & 7))};
            out.append(esc, 4);
            line += 4;
        }
    }
    out += "\"";
    return out;
}

}  // namespace embed
