#pragma once
// The optional arguments of the check and the download: headers, timeout, proxy, target,
// allowDowngrades.
#include <chrono>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/services/updater/update.h"

namespace updater {

// `headers`: an object of name to text, or a list of [name, text] pairs.
std::expected<Headers, std::string> read_headers(const nlohmann::json& value);

// `timeout`: a number of seconds (fractions allowed), or {"secs": N, "nanos": N}.
std::expected<std::chrono::nanoseconds, std::string> read_timeout(const nlohmann::json& value);

struct CheckArgs {
    RequestOptions request;
    std::optional<std::string> target;
    bool allow_downgrades = false;
};

// Absent and null members are left at their defaults. `command` names the command in errors.
std::expected<CheckArgs, std::string> read_check_args(const nlohmann::json& args,
                                                      const std::string& command);
// Only `headers` and `timeout`.
std::expected<RequestOptions, std::string> read_download_args(const nlohmann::json& args,
                                                              const std::string& command);

}  // namespace updater
