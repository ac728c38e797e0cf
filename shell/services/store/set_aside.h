#pragma once
// Keeping an unreadable store file: before the store is first written under that name, the old
// file moves to "<name>.corrupt-<UTC time>" beside it, so the pupil's data is never overwritten.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>

namespace shell::store {

// "<name>.corrupt-YYYYMMDDTHHMMSSZ" in the file's directory.
std::filesystem::path set_aside_name(const std::filesystem::path& file,
                                     std::chrono::system_clock::time_point when);

// Moves the file aside without replacing an earlier one of the same second ("-2", "-3", ... is
// added then). A file that is gone already counts as done; anything but a regular file is
// refused and stays.
std::expected<void, std::string> set_aside(const std::filesystem::path& file,
                                           std::chrono::system_clock::time_point when);

}  // namespace shell::store
