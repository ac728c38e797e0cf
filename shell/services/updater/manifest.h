#pragma once
// The release manifest that an update endpoint answers with.
#include <expected>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "declaration/semver.h"
#include "shell/services/updater/rfc3339.h"

namespace updater {

struct PlatformEntry {
    std::string url;  // absolute, normalised
    std::string signature;
};

struct ReleaseManifest {
    declaration::SemVer version;
    std::optional<std::string> notes;
    std::optional<DateTime> pub_date;
    std::optional<std::map<std::string, PlatformEntry>> platforms;
    // Only used when `platforms` is absent; then both are required.
    std::optional<std::string> url;
    std::optional<std::string> signature;
};

// Unknown members are ignored.
std::expected<ReleaseManifest, std::string> read_manifest(const nlohmann::ordered_json& value);

}  // namespace updater
