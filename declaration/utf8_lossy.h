#pragma once
// Reads bytes as UTF-8, putting U+FFFD in place of each invalid sequence.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>

namespace declaration {

std::string utf8_lossy(std::span<const std::uint8_t> bytes);
// True when utf8_lossy would give the same bytes back.
bool is_utf8(std::span<const std::uint8_t> bytes);
inline bool is_utf8(std::string_view text) {
    return is_utf8(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}
inline std::string utf8_lossy(std::string_view text) {
    return utf8_lossy(std::span(reinterpret_cast<const std::uint8_t*>(text.data()), text.size()));
}

}  // namespace declaration
