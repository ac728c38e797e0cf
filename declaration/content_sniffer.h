#pragma once
// Recognises a file's format from its first bytes. Signatures are tried in a fixed order:
// executables, e-books, images, video, audio, fonts, office documents, archives, then HTML, XML
// and shell scripts; the first match wins.
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>

namespace declaration {

std::optional<std::string_view> sniff_content_type(std::span<const std::uint8_t> bytes);

}  // namespace declaration
