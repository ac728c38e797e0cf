#pragma once
// The script files an HTML page loads, and the source hashes a content security policy names.
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace embed {

// The src values of the page's <script> elements, in document order, as written.
std::vector<std::string> script_sources(std::string_view html);

// "'sha256-" + standard base64 of the SHA-256 digest + "'".
std::string csp_sha256(std::span<const std::uint8_t> bytes);

}  // namespace embed
