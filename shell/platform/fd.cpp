#include "shell/platform/fd.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

namespace platform {
namespace stdfs = std::filesystem;

Fd& Fd::operator=(Fd&& o) noexcept {
    reset();
    fd_ = std::exchange(o.fd_, -1);
    return *this;
}

void Fd::reset() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

std::optional<stdfs::path> fd_location(int fd) {
    std::error_code ec;
    auto p = stdfs::read_symlink("/proc/self/fd/" + std::to_string(fd), ec);
    if (ec) return std::nullopt;
    return p;
}

std::expected<DeepestExisting, int> open_deepest_existing(const stdfs::path& p, int flags) {
    DeepestExisting found;
    stdfs::path at = p;
    while (true) {
        int fd = ::open(at.empty() ? "." : at.c_str(), flags);
        if (fd >= 0) {
            found.fd = Fd(fd);
            break;
        }
        if (errno != ENOENT || !at.has_relative_path() || at.parent_path() == at)
            return std::unexpected(errno);
        found.rest.insert(found.rest.begin(), at.filename().string());
        at = at.parent_path();
    }
    auto real = fd_location(found.fd.get());
    if (!real) return std::unexpected(EACCES);
    found.real = std::move(*real);
    return found;
}

}  // namespace platform
