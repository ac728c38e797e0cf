#pragma once
// Fetching an offered update's package into memory, reporting progress as it arrives.
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services/updater/http_client.h"
#include "shell/services/updater/update.h"

namespace updater {

// The value of a Content-Length header: digits, optionally after one "+".
std::optional<std::uint64_t> parse_content_length(std::string_view text);

// Sends {"event":"Started",...}, {"event":"Progress",...} and {"event":"Finished"} through
// `progress`. `request` holds the download's headers and time limit.
std::expected<std::vector<std::uint8_t>, std::string> download_package(
    const Update& update, const RequestOptions& request, HttpClient& http,
    const std::function<void(const nlohmann::json&)>& progress);

}  // namespace updater
