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

std::string take(char* s) {
    std::string out = s ? s : "";
    curl_free(s);
    return out;
}

}  // namespace

std::expected<Url, std::string> parse_absolute_url(std::string_view text) {
    if (!has_scheme(text)) return std::unexpected("relative URL without a base");
    std::unique_ptr<CURLU, UrlDeleter> h(curl_url());
    if (!h) return std::unexpected("out of memory");
    std::string s(text);
    if (auto rc = curl_url_set(h.get(), CURLUPART_URL, s.c_str(), CURLU_NON_SUPPORT_SCHEME);
        rc != CURLUE_OK)
        return std::unexpected(curl_url_strerror(rc));
    Url url;
    char* part = nullptr;
    if (auto rc = curl_url_get(h.get(), CURLUPART_SCHEME, &part, 0); rc != CURLUE_OK)
        return std::unexpected(curl_url_strerror(rc));
    url.scheme = take(part);
    part = nullptr;
    if (auto rc = curl_url_get(h.get(), CURLUPART_URL, &part, 0); rc != CURLUE_OK)
        return std::unexpected(curl_url_strerror(rc));
    url.text = take(part);
    for (auto& c : url.scheme) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return url;
}

}  // namespace updater
