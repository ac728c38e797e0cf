#pragma once
// The embedded front end's origin on Linux, and how a page URL is classified against it.
#include <string>
#include <string_view>

#include "declaration/access_table.h"

namespace platform {

inline constexpr std::string_view kAppScheme = "app";
inline constexpr std::string_view kAppOrigin = "app://localhost";
// The window opens the origin's root; the asset table serves "index.html" for it.
inline constexpr std::string_view kStartUrl = "app://localhost/";

// Pages of app://localhost are local content; every other page (another scheme, another host,
// a look-alike such as app://localhost.evil) is remote.
declaration::CallerOrigin classify_page_origin(const std::string& page_url);

}  // namespace platform
