#pragma once
// Decoding an endpoint's answer body as JSON, with bounds an untrusted server cannot exceed.
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

namespace updater {

// Release manifests take a few KiB; every offer is kept until the process ends.
inline constexpr std::size_t kMaxManifestBytes = 64u << 10;
inline constexpr int kMaxManifestDepth = 128;
inline constexpr const char* kDecodeError = "error decoding response body";

// Fails with kDecodeError for text that is not JSON or is nested deeper than kMaxManifestDepth.
std::expected<nlohmann::ordered_json, std::string> decode_json_body(std::string_view body);

}  // namespace updater
