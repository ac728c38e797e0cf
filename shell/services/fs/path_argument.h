#pragma once
// How the file-system service reads a path argument: a file URL or a path, never one that
// climbs with "..", relative ones placed under their base directory.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "shell/platform/dirs.h"

namespace services {

// `base_dir` is the page's base-directory number, when the call gave one.
std::expected<std::filesystem::path, std::string> resolve_path_argument(
    std::string_view text, std::optional<long long> base_dir, const platform::Dirs& dirs);

}  // namespace services
