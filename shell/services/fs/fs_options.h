#pragma once
// The options of the file-system commands: a JSON argument, or the `options` header of a write.
#include <sys/types.h>

#include <expected>
#include <functional>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/services/fs/file_ops.h"

namespace services {

struct PathOptions {
    std::optional<long long> base_dir;
    bool recursive = false;
    std::optional<mode_t> mode;
};

struct FileOptions {
    std::optional<long long> base_dir;
    WriteOptions write;
};

// `options` is an object (possibly empty); `describe` turns a reason into the error text.
std::expected<PathOptions, std::string> read_path_options(
    const nlohmann::json& options, const std::function<std::string(std::string)>& describe);

// The header's JSON text; absent means every default.
std::expected<FileOptions, std::string> read_file_options(const std::string* header);

}  // namespace services
