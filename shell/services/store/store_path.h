#pragma once
// Where a store's file lives: the name the page gives, inside the app data directory.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace shell::store {

// Refuses names that would leave the directory (absolute, or with a ".." part) and names that
// name no file; "./a.json" and "a.json" resolve alike. No directory: "unknown path".
std::expected<std::filesystem::path, std::string> resolve_store_path(
    const std::optional<std::filesystem::path>& data_dir, const std::string& name);

}  // namespace shell::store
