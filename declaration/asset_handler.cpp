/*
 * Turns a web view request URL into a relative path and tries it against the asset table in a few
 * forms, falling back to the index page. A hit gets status 200, with a content type chosen from
 * the path and the bytes. When even the index is absent, the answer is a 500 whose plain-text body
 * names the path.
 */
#include "declaration/asset_handler.h"

#include "declaration/asset_key.h"
#include "declaration/content_type.h"
#include "declaration/percent_decode.h"
#include "declaration/utf8_lossy.h"

namespace declaration {
namespace {

// Steps from the URL to the path the candidates are made from.
std::string request_path(std::string_view url, std::string_view origin) {
    url = url.substr(0, url.find_first_of("?#"));
    std::string_view path;
    if (url.starts_with(origin)) {
        path = url.substr(origin.size());
        if (!path.empty() && path.front() != '/') path = {};  // another host that shares a prefix
    }
    if (path.ends_with('/')) path.remove_suffix(1);
    std::string decoded = percent_decode(path);
    if (!is_utf8(decoded)) decoded = utf8_lossy(decoded);
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

struct Found {
    bool html;  // the key ends ".html"
    std::vector<std::uint8_t> bytes;
};

// The first candidate the table holds; later candidates are only made when needed.
std::optional<Found> find_asset(const AssetTable& table, const std::string& path) {
    // For Calendar, the keys tried are those made from Calendar, Calendar.html and
    // Calendar/index.html. After them comes /index.html as the route fallback, always flagged as
    // HTML.
    for (const std::string_view suffix : {"", ".html", "/index.html"}) {
        std::string candidate = path;
        candidate += suffix;
        const std::string key = asset_key(candidate);
        if (auto bytes = table.get(key)) return Found{key.ends_with(".html"), std::move(*bytes)};
    }
    if (auto bytes = table.get("/index.html")) return Found{true, std::move(*bytes)};
    return std::nullopt;
}

}  // namespace

AssetAnswer answer_asset_request(const AssetTable& table, std::string_view url,
                                 std::string_view origin, std::string_view allow_origin) {
    const std::string path = request_path(url, origin);
    AssetAnswer answer;
    auto found = find_asset(table, path);
    if (!found) {
        answer.status = 500;
        answer.content_type = "text/plain";
        answer.headers = {{"Content-Type", answer.content_type},
                          {"Access-Control-Allow-Origin", std::string(allow_origin)}};
        const std::string body = "asset not found: " + path;
        answer.body.assign(body.begin(), body.end());
        return answer;
    }
    // Only HTML is repaired: invalid UTF-8 is replaced before the content type is chosen, while
    // other types keep their bytes as stored.
    if (found->html && !is_utf8(found->bytes)) {
        const std::string text = utf8_lossy(found->bytes);
        found->bytes.assign(text.begin(), text.end());
    }
    answer.status = 200;
    answer.content_type = content_type_for(path, found->bytes);
    answer.headers.reserve(2);
    answer.headers.emplace_back("Access-Control-Allow-Origin", allow_origin);
    answer.headers.emplace_back("Content-Type", answer.content_type);
    answer.body = std::move(found->bytes);
    return answer;
}

}  // namespace declaration
