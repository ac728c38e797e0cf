#pragma once
// Directory creation, file writing and removal, confined to what a scope check allows even when
// a symbolic link sits somewhere on the way.
#include <sys/types.h>

#include <cstdint>
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <span>
#include <string>

namespace services {

// True when the (canonical) path may be touched.
using ScopeCheck = std::function<bool(const std::filesystem::path&)>;

// Failure texts name `p` as the caller gave it.
std::expected<void, std::string> make_directory(const std::filesystem::path& p, bool recursive,
                                                std::optional<mode_t> mode,
                                                const ScopeCheck& allowed);

struct WriteOptions {
    bool append = false;
    bool create = true;
    bool create_new = false;
    std::optional<mode_t> mode;
};

// Writes into the existing parent directory; the file itself is never reached through a link, and
// anything but a regular file (a pipe, a socket, a device) is refused without waiting on it.
// Of `mode` only the permission bits count.
std::expected<void, std::string> write_file(const std::filesystem::path& p,
                                            std::span<const std::uint8_t> data,
                                            const WriteOptions& options, const ScopeCheck& allowed);

// A link is removed itself, never followed; a pipe, a socket or a device is refused.
std::expected<void, std::string> remove_path(const std::filesystem::path& p, bool recursive);

}  // namespace services
