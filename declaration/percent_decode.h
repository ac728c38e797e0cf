#pragma once
// Percent-decoding of a request path: "%" with two hex digits becomes that byte, any other "%"
// stays as it is. The result is raw bytes, not yet checked as UTF-8.
#include <string>
#include <string_view>

namespace declaration {

std::string percent_decode(std::string_view text);

}  // namespace declaration
