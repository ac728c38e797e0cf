#pragma once
// The default window icon's pixels, decoded from icons/32x32.png when the program is built.
#include <cstdint>

namespace declaration {

inline constexpr std::uint32_t kWindowIconSize = 32;
extern const std::uint8_t kDefaultWindowIconRgba[kWindowIconSize * kWindowIconSize * 4];

}  // namespace declaration
