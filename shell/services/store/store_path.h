#pragma once
// Where a store's file lives: the name the page gives, inside the app data directory.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace shell::store {

// Refuses names that would leave the directory (absolute, or with a ".." part), names with a NUL
// and names that name no file; "./a.json" and "a.json" resolve alike. No directory: "unknown
// path". Only the text is looked at.
std::expected<std::filesystem::path, std::string> resolve_store_path(
    const std::optional<std::filesystem::path>& data_dir, const std::string& name);

// The same name as the disk has it: links on the way may lead anywhere inside the directory but
// not out of it, and what the name reaches must be a regular file (or nothing yet). The result
// is the data directory as given joined with where the name really leads inside it.
std::expected<std::filesystem::path, std::string> resolve_store_file(
    const std::optional<std::filesystem::path>& data_dir, const std::string& name);

}  // namespace shell::store
