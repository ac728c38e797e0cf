#pragma once
// Decompresses one whole Brotli stream; a damaged or truncated stream gives nothing.
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

namespace declaration {

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream);

}  // namespace declaration
