#pragma once
// Percent-decoding of a request path: "%" with two hex digits becomes that byte, any other "%"
// stays as it is. The result is raw bytes, not yet checked as UTF-8.
#include <optional>
#include <string>
#include <string_view>

namespace declaration {

std::string percent_decode(std::string_view text);

// The same for text the page encoded itself: a "%" without two hex digits after it gives
// nothing, since what it stood for cannot be known.
std::optional<std::string> strict_percent_decode(std::string_view text);

}  // namespace declaration
