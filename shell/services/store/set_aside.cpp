/*
 * Moves an unreadable store file aside under a timestamped name. It also writes content that could
 * not be saved to a new timestamped file beside the store. Both work through a directory
 * descriptor, take names from first_free, and never replace an existing entry. The time stamp is
 * UTC; for "s.json" it gives "s.json.corrupt-<YYYYMMDDTHHMMSSZ>", followed by "-2", "-3" and so on
 * when that name is taken.
 */
#include "shell/services/store/set_aside.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "shell/platform/fd.h"
#include "shell/services/store/store_file_writer.h"

namespace shell::store {
namespace fs = std::filesystem;
namespace {

std::string stamped(const std::string& name, const char* kind,
                    std::chrono::system_clock::time_point when) {
    std::time_t t = std::chrono::system_clock::to_time_t(when);
    std::tm utc{};
    ::gmtime_r(&t, &utc);
    char stamp[32];
    // The stamp is 16 characters, well inside the 32-byte buffer.
    std::strftime(stamp, sizeof stamp, "%Y%m%dT%H%M%SZ", &utc);
    return name + "." + kind + "-" + stamp;
}

// Offers "<base>", "<base>-2", "<base>-3", ... to `place` until it takes one (0), fails for
// another reason than the name being taken (that errno) or too many are taken (EEXIST).
template <class Place>
int first_free(const std::string& base, std::string& chosen, Place&& place) {
    // At most 999 names are tried, from the bare base up to "-999".
    for (int n = 1; n < 1000; ++n) {
        chosen = n > 1 ? base + "-" + std::to_string(n) : base;
        const int err = place(chosen);
        if (err != EEXIST) return err;
    }
    return EEXIST;
}

}  // namespace

fs::path set_aside_name(const fs::path& file, std::chrono::system_clock::time_point when) {
    return file.parent_path() / stamped(file.filename().string(), "corrupt", when);
}

std::expected<void, std::string> set_aside(const fs::path& file,
                                           std::chrono::system_clock::time_point when) {
    platform::Fd dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!dir) {
        // A missing folder means there is no file to set aside, which counts as success.
        if (errno == ENOENT) return {};
        return std::unexpected("cannot set aside " + file.string() + ": " + std::strerror(errno));
    }
    return set_aside(dir.get(), file.filename().string(), file, when);
}

std::expected<void, std::string> set_aside(int dir, const std::string& name, const fs::path& file,
                                           std::chrono::system_clock::time_point when) {
    // Only a file is the pupil's data to keep; a folder, a link or a pipe under the store's name
    // is left where it is, and the store is not written over it.
    struct stat st {};
    // AT_SYMLINK_NOFOLLOW inspects the entry itself, so a symlink is seen as a link, not as its
    // target. A missing entry counts as success.
    if (::fstatat(dir, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
        if (errno == ENOENT) return {};
        return std::unexpected("cannot set aside " + file.string() + ": " + std::strerror(errno));
    }
    if (!S_ISREG(st.st_mode))
        return std::unexpected("cannot set aside " + file.string() + ": not a regular file");
    std::string target;
    const int err = first_free(stamped(name, "corrupt", when), target, [&](const std::string& t) {
        // RENAME_NOREPLACE makes a taken name fail with EEXIST in one step, which moves first_free
        // on to the next suffix.
        int rc = ::renameat2(dir, name.c_str(), dir, t.c_str(), RENAME_NOREPLACE);
        // EINVAL here is read as the flag being unsupported, and the code falls back to check then
        // rename.
        if (rc != 0 && errno == EINVAL) {
            // A file system without the no-replace flag: check first, then move.
            struct stat taken {};
            if (::fstatat(dir, t.c_str(), &taken, AT_SYMLINK_NOFOLLOW) == 0) return EEXIST;
            rc = ::renameat(dir, name.c_str(), dir, t.c_str());
        }
        return rc == 0 ? 0 : errno;
    });
    // ENOENT means the file vanished before it could be moved, so there is nothing left to set
    // aside.
    if (err == 0 || err == ENOENT) return {};
    if (err == EEXIST)
        return std::unexpected("cannot set aside " + file.string() + ": too many earlier copies");
    return std::unexpected("cannot set aside " + file.string() + ": " + std::strerror(err));
}

std::expected<fs::path, std::string> write_unsaved_beside(
    int dir, const std::string& name, const fs::path& file, std::string_view content,
    std::chrono::system_clock::time_point when) {
    std::string target;
    platform::Fd fd;
    const int err = first_free(stamped(name, "unsaved", when), target, [&](const std::string& t) {
        fd = platform::Fd(
            ::openat(dir, t.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0666));
        return fd ? 0 : errno;
    });
    // This path names the last name tried, so the error message can show it even on failure.
    const fs::path copy = file.parent_path() / target;
    if (err != 0)
        return std::unexpected("cannot create " + copy.string() + ": " + std::strerror(err));
    if (!write_all(fd.get(), content) || ::fsync(fd.get()) != 0) {
        // errno is saved before unlinkat can change it.
        const int write_err = errno;
        ::unlinkat(dir, target.c_str(), 0);
        return std::unexpected("cannot write " + copy.string() + ": " + std::strerror(write_err));
    }
    (void)::fsync(dir);
    return copy;
}

}  // namespace shell::store
