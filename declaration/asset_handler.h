#pragma once
// Answers the web view's requests to the page's origin from the asset table.
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "declaration/asset_table.h"

namespace declaration {

struct AssetAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;  // in the order they are sent
    std::vector<std::uint8_t> body;
    std::string content_type;  // same as the Content-Type header
};

// url: the full request URL ("app://localhost/Calendar?x#y"); origin: "app://localhost" for
// prefix removal; allow_origin: the value of Access-Control-Allow-Origin.
AssetAnswer answer_asset_request(const AssetTable& table, std::string_view url,
                                 std::string_view origin, std::string_view allow_origin);

}  // namespace declaration
