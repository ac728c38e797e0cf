#include "shell/services/store/set_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>

#include <cerrno>
#include <cstring>

namespace shell::store {
namespace fs = std::filesystem;

fs::path set_aside_name(const fs::path& file, std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    fs::path aside = file;
    aside += ".corrupt-";
    aside += stamp;
    return aside;
}

std::expected<void, std::string> set_aside(const fs::path& file,
                                           std::chrono::system_clock::time_point when) {
    // Only a file is the pupil's data to keep; a folder, a link or a pipe under the store's name
    // is left where it is, and the store is not written over it.
    struct stat st {};
    if (::lstat(file.c_str(), &st) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected("cannot set aside " + file.string() + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode))
        return std::unexpected("cannot set aside " + file.string() + ": not a regular file");
    const fs::path base = set_aside_name(file, when);
    for (int n = 1; n < 1000; ++n) {
        fs::path target = base;
        if (n > 1) {
            target += "-";
            target += std::to_string(n);
        }
        int rc = ::renameat2(AT_FDCWD, file.c_str(), AT_FDCWD, target.c_str(), RENAME_NOREPLACE);
        if (rc != 0 && errno == EINVAL) {
            // A file system without the no-replace flag: check first, then move.
            std::error_code ec;
            if (fs::exists(target, ec)) continue;
            rc = ::rename(file.c_str(), target.c_str());
        }
        if (rc == 0) return {};
        if (errno == ENOENT) return {};
        if (errno != EEXIST)
            return std::unexpected("cannot set aside " + file.string() + ": " + std::strerror(errno));
    }
    return std::unexpected("cannot set aside " + file.string() + ": too many earlier copies");
}

}  // namespace shell::store
