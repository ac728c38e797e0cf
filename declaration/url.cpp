/*
 * Parses an absolute URL that has an authority into a lower-cased scheme and host, an optional
 * port, a path and a normalised text. The anonymous helpers check and convert characters.
 * parse_url runs its checks in order and returns the message of the first one that fails.
 */
#include "declaration/url.h"

#include <algorithm>
#include <cctype>

namespace declaration {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    // Each char is passed as unsigned char, so tolower never sees a negative value.
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

std::optional<std::uint16_t> default_port(std::string_view scheme) {
    if (scheme == "http" || scheme == "ws") return 80;
    if (scheme == "https" || scheme == "wss") return 443;
    if (scheme == "ftp") return 21;
    return std::nullopt;
}

bool valid_scheme(std::string_view s) {
    if (s.empty() || !std::isalpha(static_cast<unsigned char>(s[0]))) return false;
    return std::ranges::all_of(
        s, [](unsigned char c) { return std::isalnum(c) || c == '+' || c == '-' || c == '.'; });
}

bool valid_host_char(unsigned char c) {
    return std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~';
}

}  // namespace

std::expected<ParsedUrl, std::string> parse_url(std::string_view text) {
    // The first colon ends the scheme, so "a:b:c" gives scheme "a". Text with no colon or with a
    // bad scheme is reported as relative.
    const std::size_t colon = text.find(':');
    if (colon == std::string_view::npos || !valid_scheme(text.substr(0, colon)))
        return std::unexpected("relative URL without a base");
    ParsedUrl url;
    url.scheme = lower(text.substr(0, colon));
    std::string_view rest = text.substr(colon + 1);
    if (!rest.starts_with("//")) return std::unexpected("URL has no authority");
    rest.remove_prefix(2);

    const std::size_t authority_end = rest.find_first_of("/?#");
    std::string_view authority = rest.substr(0, authority_end);
    std::string_view tail =
        authority_end == std::string_view::npos ? "" : rest.substr(authority_end);
    if (authority.find('@') != std::string_view::npos)
        return std::unexpected("credentials are not accepted in this URL");

    // A bracketed host keeps its brackets, and its inside is not character-checked. Otherwise the
    // last colon splits off the port, so "h:8080" gives host "h" and port "8080".
    std::string_view host = authority, port;
    if (authority.starts_with('[')) {
        const std::size_t close = authority.find(']');
        if (close == std::string_view::npos) return std::unexpected("invalid IPv6 address");
        host = authority.substr(0, close + 1);
        std::string_view after = authority.substr(close + 1);
        if (!after.empty() && !after.starts_with(':'))
            return std::unexpected("invalid IPv6 address");
        if (!after.empty()) port = after.substr(1);
    } else if (const std::size_t p = authority.rfind(':'); p != std::string_view::npos) {
        host = authority.substr(0, p);
        port = authority.substr(p + 1);
    }
    if (host.empty()) return std::unexpected("empty host");
    if (!host.starts_with('[') &&
        !std::ranges::all_of(host, [](unsigned char c) { return valid_host_char(c); }))
        return std::unexpected("invalid domain character");
    url.host = lower(host);

    if (!port.empty()) {
        std::uint32_t value = 0;
        for (char c : port) {
            if (!std::isdigit(static_cast<unsigned char>(c)))
                return std::unexpected("invalid port number");
            value = value * 10 + static_cast<std::uint32_t>(c - '0');
            // Checking after each digit keeps value below 655360, so the uint32 never overflows;
            // "65536" fails on its last digit.
            if (value > 65535) return std::unexpected("invalid port number");
        }
        if (default_port(url.scheme) != value) url.port = static_cast<std::uint16_t>(value);
    }

    url.path = std::string(tail.substr(0, tail.find_first_of("?#")));
    if (url.path.empty()) url.path = "/";
    url.text = url.scheme + "://" + url.host + (url.port ? ":" + std::to_string(*url.port) : "") +
               std::string(tail.empty() ? std::string_view("/") : tail);
    if (tail.starts_with('?') || tail.starts_with('#'))
        url.text.insert(url.text.size() - tail.size(), "/");
    return url;
}

}  // namespace declaration
