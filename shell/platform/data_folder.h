#pragma once
// The application data folder must be able to take files before the window opens: otherwise
// the pupil types into a planner that can never save.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

// The folder, or the nearest folder above it when it does not exist yet (the first save makes
// it), must be a folder in which a file can be written: a file is written there and goes again
// at once, without a name, so a full disk or a read-only folder shows here and nothing is left
// behind. Nothing is created. The error names the folder and the system's reason:
// "Cannot use the data folder <path>: Not a directory (os error 20)".
std::expected<void, std::string> check_data_folder(
    const std::optional<std::filesystem::path>& folder);

}  // namespace platform
