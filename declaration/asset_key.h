#pragma once
// Turns a candidate path into a table key: components split at "/" and "\", empty and "."
// components dropped, ".." kept as it is (never resolved), joined behind a leading "/".
#include <string>
#include <string_view>

namespace declaration {

std::string asset_key(std::string_view candidate);

}  // namespace declaration
