#pragma once
// A small absolute-URL parser: scheme, host, optional port and path. Enough for the compiled-in
// development address; it does not try to cover every form a browser accepts.
#include <cstdint>
#include <expected>
#include <optional>
#include <string>
#include <string_view>

namespace declaration {

struct ParsedUrl {
    std::string scheme, host;
    std::optional<std::uint16_t> port;  // none when absent or the scheme's default
    std::string path;
    std::string text;  // the normalised form: scheme://host[:port]path
};

std::expected<ParsedUrl, std::string> parse_url(std::string_view text);

}  // namespace declaration
