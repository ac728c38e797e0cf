#pragma once
// Absolute URLs as the updater accepts them (endpoints, download addresses).
#include <expected>
#include <string>
#include <string_view>

namespace updater {

struct Url {
    std::string scheme;  // lower case
    std::string text;    // normalised form, used for requests and in error texts
};

// Fails with the parser's message; a text without a scheme fails with
// "relative URL without a base".
std::expected<Url, std::string> parse_absolute_url(std::string_view text);

}  // namespace updater
