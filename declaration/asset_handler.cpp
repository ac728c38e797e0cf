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
    std::string decoded = utf8_lossy(percent_decode(path));
    if (decoded.empty()) return "index.html";
    if (decoded.front() == '/') decoded.erase(0, 1);
    return decoded;
}

struct Found {
    std::string key;
    std::vector<std::uint8_t> bytes;
};

std::optional<Found> find_asset(const AssetTable& table, const std::string& path) {
    const std::string candidates[] = {path, path + ".html", path + "/index.html", "index.html"};
    for (const std::string& candidate : candidates) {
        std::string key = asset_key(candidate);
        if (auto bytes = table.get(key)) return Found{std::move(key), std::move(*bytes)};
    }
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
    if (found->key.ends_with(".html")) {
        const std::string text = utf8_lossy(found->bytes);
        found->bytes.assign(text.begin(), text.end());
    }
    answer.status = 200;
    answer.content_type = std::string(content_type_for(path, found->bytes));
    answer.headers = {{"Access-Control-Allow-Origin", std::string(allow_origin)},
                      {"Content-Type", answer.content_type}};
    answer.body = std::move(found->bytes);
    return answer;
}

}  // namespace declaration
