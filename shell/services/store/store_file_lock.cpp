#include "shell/services/store/store_file_lock.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <thread>

namespace shell::store {
namespace fs = std::filesystem;

namespace {
long long nanoseconds(const timespec& t) {
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}
}  // namespace

FileStamp stamp_of(const fs::path& file) {
    struct stat st {};
    if (::stat(file.c_str(), &st) != 0) return {};
    return {
        true, st.st_dev, st.st_ino, st.st_size, nanoseconds(st.st_mtim), nanoseconds(st.st_ctim)};
}

fs::path StoreFileLock::lock_path(const fs::path& file) {
    return file.parent_path() / ("." + file.filename().string() + ".lock");
}

StoreFileLock::StoreFileLock(const fs::path& file, std::chrono::milliseconds patience)
    : path_(lock_path(file)), patience_(patience) {}

StoreFileLock::~StoreFileLock() {
    if (fd_ >= 0) ::close(fd_);
}

StoreFileLock::Guard::~Guard() {
    if (fd_ >= 0) ::flock(fd_, LOCK_UN);
}

bool StoreFileLock::open_file(bool create_folder) {
    if (fd_ >= 0) return true;
    // Never through a link, and never waiting on something that is not a plain file.
    const int flags = O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC;
    int fd = ::open(path_.c_str(), flags, 0666);
    if (fd < 0 && errno == ENOENT && create_folder) {
        std::error_code ec;
        fs::create_directories(path_.parent_path(), ec);
        fd = ::open(path_.c_str(), flags, 0666);
    }
    if (fd < 0) return false;
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        return false;
    }
    fd_ = fd;
    return true;
}

StoreFileLock::Guard StoreFileLock::hold(bool create_folder) {
    if (!open_file(create_folder)) return Guard(-1);
    const auto deadline = std::chrono::steady_clock::now() + patience_;
    for (;;) {
        if (::flock(fd_, LOCK_EX | LOCK_NB) == 0) return Guard(fd_);
        if (errno != EWOULDBLOCK && errno != EINTR) return Guard(-1);
        // The other process holds it only while it reads and writes one file.
        if (std::chrono::steady_clock::now() >= deadline) return Guard(-1);
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
}

}  // namespace shell::store
