#include "shell/platform/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/platform/env.h"
#include "shell/platform/fd.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// 0 when a byte could be written to a new file in the open folder, else the system's error.
int write_check(int dir) {
    int fd = ::openat(dir, ".", O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    std::string named;
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed at once.
        named = ".write-check-" + std::to_string(::getpid());
        fd = ::openat(dir, named.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                      0600);
    }
    if (fd < 0) return errno;
    int error = 0;
    if (::write(fd, "v", 1) != 1) error = errno ? errno : EIO;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (!named.empty()) ::unlinkat(dir, named.c_str(), 0);
    return error;
}

}  // namespace

std::expected<void, std::string> check_data_folder(const std::optional<fs::path>& folder) {
    if (!folder)
        return std::unexpected(std::string(
            "Cannot find the data folder: neither XDG_DATA_HOME nor the home folder is known"));
    auto fail = [&](int error) {
        return std::unexpected("Cannot use the data folder " + folder->string() + ": " +
                               os_error_text(error));
    };
    // A file on the way, or a folder it may not enter, fails the open itself.
    auto deepest = open_deepest_existing(*folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!deepest) return fail(deepest.error());
    if (!deepest->rest.empty()) {
        // A link to nowhere stands where a folder would have to be made.
        struct stat st {};
        if (::fstatat(deepest->fd.get(), deepest->rest.front().c_str(), &st, AT_SYMLINK_NOFOLLOW) ==
            0)
            return fail(EEXIST);
    }
    if (int error = write_check(deepest->fd.get())) return fail(error);
    return {};
}

}  // namespace platform
