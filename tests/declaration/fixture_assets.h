#pragma once
// The table generated from tests/fixtures/assets.
#include <brotli/encode.h>

#include <fstream>
#include <iterator>
#include <stdexcept>
#include <vector>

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
// One Brotli stream of `plain`, written at once as the build writes the assets.
inline std::vector<std::uint8_t> brotli(const std::vector<std::uint8_t>& plain, int lgwin = 24) {
    std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = stream.size();
    if (!BrotliEncoderCompress(11, lgwin, BROTLI_MODE_GENERIC, plain.size(), plain.data(), &size,
                               stream.data()))
        throw std::runtime_error("brotli compression failed");
    stream.resize(size);
    return stream;
}

// The fixture's table with slot 0's stream (the one of "/index.html") replaced.
struct IndexReplaced {
    std::vector<declaration::AssetRecord> records;
    std::vector<std::uint8_t> stream;
    declaration::AssetTableDescriptor descriptor;

    explicit IndexReplaced(std::vector<std::uint8_t> bytes) : stream(std::move(bytes)) {
        descriptor = declaration::fixture_asset_descriptor();
        records.assign(descriptor.index.entries.begin(), descriptor.index.entries.end());
        records[0].data = stream;
        descriptor.index.entries = records;
    }
};
}  // namespace fixture
