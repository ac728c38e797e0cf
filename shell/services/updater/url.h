#pragma once
// Absolute URLs as the updater accepts them (endpoints, download addresses, redirect targets).
#include <expected>
#include <string>
#include <string_view>

namespace updater {

struct Url {
    std::string scheme;  // lower case
    std::string text;    // normalised form, used for requests and in error texts
    std::string origin;  // scheme, host and port (the default one when none is written)
};

// Fails with the parser's message; a text without a scheme fails with
// "relative URL without a base".
std::expected<Url, std::string> parse_absolute_url(std::string_view text);

// A redirect's Location, absolute or relative, read against the address that sent it.
std::expected<Url, std::string> resolve_url(const std::string& base, std::string_view reference);

}  // namespace updater
