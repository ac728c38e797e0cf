#pragma once
// The folder and file an update package is written to before its installer starts.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <span>
#include <string>

namespace updater {

// Fills a buffer with random bytes.
using RandomBytes = std::function<void(std::uint8_t*, std::size_t)>;

// Six random characters from [A-Za-z0-9].
std::string random_suffix(const RandomBytes& random);

// Makes "<name>-<version>-updater-<suffix>" under `base`, readable by the user alone (the
// system's temporary folder is shared with other users). Fails with the system's error text.
std::expected<std::filesystem::path, std::string> make_update_folder(
    const std::filesystem::path& base, const std::string& name, const std::string& version,
    const RandomBytes& random);

// "<name>-<version>-installer<extension>"
std::string installer_file_name(const std::string& name, const std::string& version,
                                const std::string& extension);

// Creates a new file (never follows or replaces an existing one) and writes the bytes.
std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes,
                                                unsigned mode = 0600);

}  // namespace updater
