#pragma once
#include <cstdint>
#include <span>
#include <vector>

namespace embed {

// One Brotli stream at the highest quality and the largest standard window.
std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> plain);

}  // namespace embed
