#pragma once
// Which manifest entry serves this program: platform keys in the order they are tried.
#include <expected>
#include <string>
#include <vector>

#include "shell/services/updater/manifest.h"

namespace updater {

// "<os>-<arch>-<kind>" (left out for an unknown kind), then "<os>-<arch>".
std::vector<std::string> platform_keys(const std::string& os, const std::string& arch,
                                       const std::string& kind);

// The first key present in `platforms`; without `platforms`, the manifest's own url and
// signature serve for the first key.
std::expected<PlatformEntry, std::string> select_download(const ReleaseManifest& manifest,
                                                          const std::vector<std::string>& keys);

}  // namespace updater
