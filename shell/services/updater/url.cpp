/*
 * Parses and resolves URLs with libcurl's URL API and copies back the parts the updater compares.
 * Both entry points own a CURLU handle that UrlDeleter releases on every return. Both finish in
 * read_back, which lowercases the scheme and builds the origin.
 */
#include "shell/services/updater/url.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>

namespace updater {
namespace {

bool has_scheme(std::string_view text) {
    auto colon = text.find(':');
    if (colon == std::string_view::npos || colon == 0) return false;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return false;
    for (char c : text.substr(0, colon))
        if (!std::isalnum(static_cast<unsigned char>(c)) && c != '+' && c != '-' && c != '.')
            return false;
    return true;
}

struct UrlDeleter {
    void operator()(CURLU* u) const { curl_url_cleanup(u); }
};
using UrlHandle = std::unique_ptr<CURLU, UrlDeleter>;

// Copies curl's string, treating null as empty, then releases it with curl_free.
std::string take(char* s) {
    std::string out = s ? s : "";
    curl_free(s);
    return out;
}

std::expected<std::string, std::string> part(CURLU* h, CURLUPart which, unsigned flags = 0) {
    char* text = nullptr;
    if (auto rc = curl_url_get(h, which, &text, flags); rc != CURLUE_OK)
        return std::unexpected(curl_url_strerror(rc));
    return take(text);
}

std::expected<Url, std::string> read_back(CURLU* h) {
    Url url;
    auto scheme = part(h, CURLUPART_SCHEME);
    if (!scheme) return std::unexpected(scheme.error());
    url.scheme = std::move(*scheme);
    for (auto& c : url.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    auto text = part(h, CURLUPART_URL);
    if (!text) return std::unexpected(text.error());
    url.text = std::move(*text);
    // Schemes without a host (mailto:) have no origin; their requests are refused anyway.
    auto host = part(h, CURLUPART_HOST);
    auto port = part(h, CURLUPART_PORT, CURLU_DEFAULT_PORT);
    if (host) url.origin = url.scheme + "://" + *host + ":" + (port ? *port : "");
    return url;
}

}  // namespace

std::expected<Url, std::string> parse_absolute_url(std::string_view text) {
    if (!has_scheme(text)) return std::unexpected("relative URL without a base");
    UrlHandle h(curl_url());
    if (!h) return std::unexpected("out of memory");
    std::string s(text);
    // CURLU_NON_SUPPORT_SCHEME lets schemes that curl cannot fetch parse as well, so http and
    // others reach the caller's own scheme check.
    if (auto rc = curl_url_set(h.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK)
        return std::unexpected(curl_url_strerror(rc));
    return read_back(h.get());
}

std::expected<Url, std::string> resolve_url(const std::string& base, std::string_view reference) {
    UrlHandle h(curl_url());
    if (!h) return std::unexpected("out of memory");
    // The base must itself parse as a URL, or its error is returned before the reference is read.
    if (auto rc = curl_url_set(h.get(), CURLUPART_URL, base.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK)
        return std::unexpected(curl_url_strerror(rc));
    // With a URL already set, a relative one is read against it.
    std::string ref(reference);
    if (auto rc = curl_url_set(h.get(), CURLUPART_URL, ref.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK)
        return std::unexpected(curl_url_strerror(rc));
    return read_back(h.get());
}

}  // namespace updater
