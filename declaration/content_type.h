#pragma once
// The content type of an asset answer: sniffed from the bytes unless the path ends ".svg", else
// chosen by the path's last "."-separated segment.
#include <cstdint>
#include <span>
#include <string_view>

namespace declaration {

std::string_view content_type_by_extension(std::string_view path);
std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes);

}  // namespace declaration
