#include "shell/services/store/store_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/services/store/store_file_writer.h"

namespace shell::store {
namespace fs = std::filesystem;

namespace {

std::string lock_name(const std::string& file_name) {
    return "." + file_name + ".lock";
}

bool names(int dir, const std::string& name, int fd) {
    struct stat there {};
    struct stat held {};
    return ::fstatat(dir, name.c_str(), &there, AT_SYMLINK_NOFOLLOW) == 0 &&
           ::fstat(fd, &held) == 0 && there.st_dev == held.st_dev && there.st_ino == held.st_ino;
}

std::string failed(const char* what, const fs::path& lock, int err) {
    return std::string(what) + " " + lock.string() + ": " + std::strerror(err);
}

}  // namespace

fs::path StoreFileLock::lock_path(const fs::path& file) {
    return file.parent_path() / lock_name(file.filename().string());
}

StoreFileLock::Guard::Guard(Guard&& o) noexcept
    : fd_(std::exchange(o.fd_, -1)), dir_(o.dir_), name_(std::move(o.name_)) {}

StoreFileLock::Guard::~Guard() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

bool StoreFileLock::Guard::still_named() const {
    return names(dir_, name_, fd_);
}

std::expected<bool, std::string> StoreFileLock::open_file(const StoreFolder& folder,
                                                          const std::string& name) {
    const int dir = folder.dir.get();
    const fs::path shown = lock_path(folder.file);
    struct stat st {};
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0) {
        if (S_ISDIR(st.st_mode))
            return std::unexpected("the lock " + shown.string() + " is a folder");
        if (!S_ISREG(st.st_mode)) {
            // A link, a pipe or the like: a rename puts a fresh file in its place at once, and
            // leaves whatever a link leads to alone.
            const std::string tmp = temporary_name(folder.name);
            platform::Fd fresh(
                ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666));
            if (!fresh) return std::unexpected(failed("cannot replace the lock", shown, errno));
            if (::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
                const int err = errno;
                ::unlinkat(dir, tmp.c_str(), 0);
                if (err != EISDIR && err != ENOTEMPTY)
                    return std::unexpected(failed("cannot replace the lock", shown, err));
            }
            return false;
        }
    } else if (errno != ENOENT) {
        return std::unexpected(failed("cannot open the lock", shown, errno));
    }
    // Never through a link, and never waiting on something that is not a plain file.
    platform::Fd fd(::openat(dir, name.c_str(),
                             O_RDONLY | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) {
        if (errno == ELOOP || errno == EISDIR || errno == ENXIO) return false;
        return std::unexpected(failed("cannot open the lock", shown, errno));
    }
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    fd_ = std::move(fd);
    return true;
}

std::expected<std::optional<StoreFileLock::Guard>, std::string> StoreFileLock::try_hold(
    const StoreFolder& folder) {
    const std::string name = lock_name(folder.name);
    const int dir = folder.dir.get();
    // Each round ends when the name has changed under us again; past a few, the next try will do.
    for (int round = 0; round < 8; ++round) {
        if (fd_ && !names(dir, name, fd_.get())) fd_ = platform::Fd();
        if (!fd_) {
            auto opened = open_file(folder, name);
            if (!opened) return std::unexpected(opened.error());
            if (!*opened) continue;
        }
        if (::flock(fd_.get(), LOCK_EX | LOCK_NB) != 0) {
            if (errno == EWOULDBLOCK || errno == EINTR) return std::nullopt;
            return std::unexpected(failed("cannot take the lock", lock_path(folder.file), errno));
        }
        // Deleted or replaced between the open and the lock: this one keeps nobody out.
        if (names(dir, name, fd_.get())) return Guard(fd_.get(), dir, name);
        ::flock(fd_.get(), LOCK_UN);
        fd_ = platform::Fd();
    }
    return std::nullopt;
}

}  // namespace shell::store
