#pragma once
// Small text helpers the bridge needs for headers and URLs.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

int hex_digit(char c);  // -1 when c is no hexadecimal digit
std::string ascii_lower(std::string_view s);
std::string_view trim(std::string_view s);  // spaces and tabs at both ends
bool is_valid_utf8(std::string_view s);
// Plain decimal digits only (no sign, no spaces), within 32 bits.
std::optional<std::uint32_t> parse_u32(std::string_view text);

}  // namespace shell
