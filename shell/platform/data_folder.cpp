#include "shell/platform/data_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/platform/env.h"

namespace platform {
namespace fs = std::filesystem;

namespace {

// 0 when a byte could be written to a new file in the folder, else the system's error.
int write_check(const fs::path& folder) {
    int fd = ::open(folder.c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
    fs::path named;
    if (fd < 0 && (errno == EOPNOTSUPP || errno == EISDIR || errno == EINVAL)) {
        // A file system without unnamed files: a named one, removed at once.
        named = folder / (".write-check-" + std::to_string(::getpid()));
        fd = ::open(named.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    }
    if (fd < 0) return errno;
    int error = 0;
    if (::write(fd, "v", 1) != 1) error = errno ? errno : EIO;
    if (::close(fd) != 0 && error == 0) error = errno;
    if (!named.empty()) ::unlink(named.c_str());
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
    fs::path at = *folder;
    struct stat st {};
    while (::stat(at.c_str(), &st) != 0) {
        if (errno != ENOENT) return fail(errno);  // a file on the way, a folder it may not enter
        // A link to nowhere stands where a folder would have to be made.
        if (::lstat(at.c_str(), &st) == 0) return fail(EEXIST);
        if (!at.has_relative_path()) return fail(ENOENT);
        at = at.parent_path();
    }
    if (!S_ISDIR(st.st_mode)) return fail(ENOTDIR);
    if (int error = write_check(at)) return fail(error);
    return {};
}

}  // namespace platform
