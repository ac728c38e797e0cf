#pragma once
// Keeping what cannot stay under a store file's name. An unreadable store file moves, before the
// store is first written under that name, to "<name>.corrupt-<UTC time>" beside it, so the
// pupil's data is never overwritten; what a store could not write at the end of the run goes to
// "<name>.unsaved-<UTC time>" beside it, so the pupil's edits can be found.
#include <chrono>
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell::store {

// "<name>.corrupt-YYYYMMDDTHHMMSSZ" in the file's directory.
std::filesystem::path set_aside_name(const std::filesystem::path& file,
                                     std::chrono::system_clock::time_point when);

// Moves the file aside without replacing an earlier one of the same second ("-2", "-3", ... is
// added then). A file that is gone already counts as done; anything but a regular file is
// refused and stays. The second form works in the open folder `dir`, `file` naming it.
std::expected<void, std::string> set_aside(const std::filesystem::path& file,
                                           std::chrono::system_clock::time_point when);
std::expected<void, std::string> set_aside(int dir, const std::string& name,
                                           const std::filesystem::path& file,
                                           std::chrono::system_clock::time_point when);

// Writes `content` to a new "<name>.unsaved-YYYYMMDDTHHMMSSZ" (numbered as above) in the open
// folder `dir` and gives its path.
std::expected<std::filesystem::path, std::string> write_unsaved_beside(
    int dir, const std::string& name, const std::filesystem::path& file, std::string_view content,
    std::chrono::system_clock::time_point when);

}  // namespace shell::store
