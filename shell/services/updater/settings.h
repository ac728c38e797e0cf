#pragma once
// The updater's part of the declaration's service settings.
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

namespace updater {

enum class InstallMode { BasicUi, Quiet, Passive };

struct Settings {
    std::vector<std::string> endpoints;
    std::string pubkey;
    InstallMode install_mode = InstallMode::Passive;
    std::vector<std::string> installer_args;
    bool insecure_transport = false;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
};

inline constexpr const char* kInsecureEndpointError =
    "The configured updater endpoint must use a secure protocol like `https`.";

// Reads the settings; null reads as empty settings. Members it does not know are skipped.
std::expected<Settings, std::string> parse_settings(const nlohmann::json& value);

}  // namespace updater
