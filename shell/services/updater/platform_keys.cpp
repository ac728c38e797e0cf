/*
 * Builds the ordered platform keys for this build and picks the first manifest entry matching one
 * of them, or lists the keys tried.
 */
#include "shell/services/updater/platform_keys.h"

#include <nlohmann/json.hpp>

#include "shell/services/updater/package_kind.h"

namespace updater {

std::vector<std::string> platform_keys(const std::string& os, const std::string& arch,
                                       const std::string& kind) {
    std::vector<std::string> keys;
    // For example, os "windows", arch "x86_64" and kind "msi" give ["windows-x86_64-msi",
    // "windows-x86_64"].
    if (kind != kUnknownPackageKind) keys.push_back(os + "-" + arch + "-" + kind);
    keys.push_back(os + "-" + arch);
    return keys;
}

std::expected<PlatformEntry, std::string> select_download(const ReleaseManifest& manifest,
                                                          const std::vector<std::string>& keys) {
    for (const auto& key : keys) {
        // Without a platforms map, the top-level url and signature answer the first key when both
        // are set. If either is missing, every key is skipped and the error below is returned.
        if (manifest.platforms) {
            if (auto it = manifest.platforms->find(key); it != manifest.platforms->end())
                return it->second;
        } else if (manifest.url && manifest.signature) {
            return PlatformEntry{*manifest.url, *manifest.signature};
        }
    }
    std::string list = "[";
    for (std::size_t i = 0; i < keys.size(); ++i) {
        if (i) list += ", ";
        // Each key is dumped as a JSON string, so the list reads ["a", "b"] with quotes and
        // escapes.
        list += nlohmann::json(keys[i]).dump();
    }
    list += "]";
    return std::unexpected("None of the fallback platforms `" + list +
                           "` were found in the response `platforms` object");
}

}  // namespace updater
