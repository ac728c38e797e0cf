#pragma once
// The outer base64 layer around the key and signature texts of the update settings and manifest.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace updater {

// Standard alphabet, padding required. Messages read like "Invalid byte 33, offset 5.".
std::expected<std::vector<std::uint8_t>, std::string> decode_base64(std::string_view text);

// Decodes the base64 text and requires the result to be UTF-8 text.
std::expected<std::string, std::string> decode_base64_text(std::string_view text);

}  // namespace updater
