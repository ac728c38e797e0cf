#pragma once
// Fetching an offered update's package into memory, reporting progress as it arrives.
#include <cstdint>
#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/services/updater/http_client.h"
#include "shell/services/updater/package_buffer.h"
#include "shell/services/updater/update.h"

namespace updater {

// How large a download may grow. The launch waits for the download, so a server must not be
// able to fill the memory.
struct DownloadLimits {
    // Also the bound when the server announces more; a body longer than announced fails too.
    std::uint64_t max_bytes = 1ull << 30;
};

using ProgressSink = std::function<void(const nlohmann::ordered_json&)>;

// The value of a Content-Length header: digits, optionally after one "+".
std::optional<std::uint64_t> parse_content_length(std::string_view text);

// Sends {"event":"Started",...}, {"event":"Progress",...} and {"event":"Finished"} through
// `progress`. `request` holds the download's headers and time limit.
std::expected<PackageBuffer, std::string> download_package(const Update& update,
                                                           const RequestOptions& request,
                                                           HttpClient& http,
                                                           const ProgressSink& progress,
                                                           const ExchangeBounds& bounds = {},
                                                           const DownloadLimits& limits = {});

}  // namespace updater
