#pragma once
// Percent-decoding and UTF-8 checking of texts that arrive in headers and URLs.
#include <string>
#include <string_view>

namespace services {

// "%XX" becomes that byte; a "%" not followed by two hexadecimal digits stays as it is.
std::string percent_decode(std::string_view text);

// Well-formed UTF-8: no overlong forms, no surrogates, nothing above U+10FFFF.
bool is_utf8(std::string_view bytes);

}  // namespace services
