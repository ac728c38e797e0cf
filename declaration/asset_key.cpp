/*
 * Builds an asset table key by splitting on both slash kinds, dropping empty and "." parts, and
 * rejoining the rest.
 */
#include "declaration/asset_key.h"

namespace declaration {

std::string asset_key(std::string_view candidate) {
    std::string key;
    std::size_t start = 0;
    // The "<=" also visits the text after the last separator: "a\./b/" gives "/a/b", and "" or "/"
    // ends empty and becomes "/".
    while (start <= candidate.size()) {
        std::size_t end = candidate.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = candidate.size();
        const std::string_view part = candidate.substr(start, end - start);
        if (!part.empty() && part != ".") {
            key.push_back('/');
            key.append(part);
        }
        start = end + 1;
    }
    if (key.empty()) key = "/";
    return key;
}

}  // namespace declaration
