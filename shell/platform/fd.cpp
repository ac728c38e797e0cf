#include "shell/platform/fd.h"

#include <fcntl.h>
#include <sys/stat.h>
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
    // What was opened may be renamed over or removed before its place is read, and the place of
    // a file no name leads to any more is no place: look again, as the name leads now.
    for (int round = 0;; ++round) {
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
        struct stat st {};
        if (::fstat(found.fd.get(), &st) == 0 && st.st_nlink == 0 && round < 8) continue;
        found.real = std::move(*real);
        return found;
    }
}

}  // namespace platform
