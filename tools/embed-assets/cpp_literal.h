#pragma once
// C++ source text for arbitrary bytes.
#include <cstdint>
#include <span>
#include <string>

namespace embed {

// A string literal (split over lines of concatenated pieces) whose characters are the bytes;
// anything outside printable ASCII is a three-digit octal escape, so no escape can run into the
// next character.
std::string cpp_string_literal(std::span<const std::uint8_t> bytes, std::size_t line_width = 96);

}  // namespace embed
