#pragma once
// The table generated from tests/fixtures/assets.
#include <fstream>
#include <iterator>

#include "declaration/asset_table.h"

namespace declaration {
AssetTableDescriptor fixture_asset_descriptor();
}

namespace fixture {
inline constexpr const char* kScript = "/assets/index-DyBZZ7bZ.js";
inline constexpr const char* kStyle = "/assets/index-DQNQQEol.css";
inline constexpr const char* kFont =
    "/assets/material-symbols-sharp-latin-wght-normal-BBYJgEBm.woff2";
inline constexpr const char* kIcon = "/icon512.png";

// The file's bytes as the fixture folder holds them.
inline std::vector<std::uint8_t> read(std::string_view key) {
    std::ifstream in(std::string(VELQUIST_SOURCE_DIR "/tests/fixtures/assets") + std::string(key),
                     std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}
}  // namespace fixture
