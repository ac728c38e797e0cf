#pragma once
// Asking the update endpoints whether a newer version is offered.
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/services/updater/http_client.h"
#include "shell/services/updater/update.h"

namespace updater {

struct CheckConfig {
    Settings settings;
    declaration::SemVer current_version;
    std::string app_name;
    std::string os, arch, package_kind;
    std::vector<std::string> program_args;
    RequestOptions request;
    ExchangeBounds bounds;
    std::optional<std::string> target;  // replaces the platform keys when given
    bool allow_downgrades = false;      // offer any version that differs from the running one
    // The running executable's path; its folder must exist.
    std::function<std::expected<std::filesystem::path, std::string>()> current_exe;
};

// Nothing when no update is available.
std::expected<std::optional<Update>, std::string> check_for_update(const CheckConfig& config,
                                                                   HttpClient& http);

// Header names compare without regard to letter case.
bool same_header_name(std::string_view a, std::string_view b);

// Adds "Accept: <value>" unless the headers already hold an Accept header.
Headers with_accept(Headers headers, const std::string& value);

}  // namespace updater
