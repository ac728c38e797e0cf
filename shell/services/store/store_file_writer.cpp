/*
 * Writes store files so a crash leaves the old content or the new, never a mix: write_in creates a
 * uniquely named temporary in a folder already open as a descriptor, fills it, flushes it, then
 * renames it over the target and flushes the folder. temporary_name builds those names from the
 * pid and a per-process counter, and temporary_owner reads the pid back so that
 * remove_stale_temporaries deletes leftovers only of processes that no longer exist. write opens
 * the folder by path, creating it first, and calls write_in with no may_replace check.
 */
#include "shell/services/store/store_file_writer.h"

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

#include "shell/platform/fd.h"

namespace shell::store {
namespace fs = std::filesystem;
namespace {

std::unexpected<std::string> failure(std::string_view what, const fs::path& p, int err) {
    return std::unexpected(std::string(what) + " " + p.string() + ": " + std::strerror(err));
}

// ".<name>." — every temporary file of that store file starts so.
std::string temporary_prefix(const std::string& name) {
    return "." + name + ".";
}

// Reads "<pid>.<n>.tmp" after the prefix; nothing when the name has another shape.
std::optional<pid_t> temporary_owner(std::string_view rest) {
    // Example for store "s": entry ".s.123.4.tmp" leaves rest "123.4.tmp", then "123.4", dot is 3,
    // and the owner is 123.
    if (!rest.ends_with(".tmp")) return std::nullopt;
    rest.remove_suffix(4);
    auto dot = rest.find('.');
    // digits() accepts an empty string, so these checks reject an empty pid or counter, as in
    // "..tmp" or "5..tmp".
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return std::nullopt;
    auto digits = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    // At most nine pid digits, so std::stol cannot overflow.
    if (!digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1)) || dot > 9) return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
}

}  // namespace

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

std::string temporary_name(const std::string& name) {
    // Atomic and shared by every call, so two threads writing the same store never draw the same
    // name.
    static std::atomic<unsigned long> counter{0};
    std::string tmp = temporary_prefix(name);
    tmp += std::to_string(::getpid());
    tmp += '.';
    tmp += std::to_string(counter.fetch_add(1));
    tmp += ".tmp";
    return tmp;
}

void remove_stale_temporaries(int dir, const std::string& name) {
    const std::string prefix = temporary_prefix(name);
    // A second descriptor on the folder, because closedir closes the one handed to fdopendir; the
    // caller's dir stays open.
    const int listed = ::openat(dir, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (listed < 0) return;
    DIR* d = ::fdopendir(listed);
    if (!d) {
        ::close(listed);
        return;
    }
    while (const dirent* e = ::readdir(d)) {
        const std::string_view entry = e->d_name;
        if (!entry.starts_with(prefix)) continue;
        auto owner = temporary_owner(entry.substr(prefix.size()));
        // A pid of 0 or below would make kill address process groups, and this process's own
        // temporaries may belong to a write still under way.
        if (!owner || *owner <= 0 || *owner == ::getpid()) continue;
        // Signal 0 only tests whether the process exists; only ESRCH removes the file, so EPERM
        // (alive, another user's) keeps it.
        if (::kill(*owner, 0) != 0 && errno == ESRCH) ::unlinkat(dir, e->d_name, 0);
    }
    ::closedir(d);
}

void remove_stale_temporaries(const fs::path& file) {
    platform::Fd dir(::open(file.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (dir) remove_stale_temporaries(dir.get(), file.filename().string());
}

std::expected<void, std::string> AtomicFileWriter::write_in(
    int dir, const std::string& name, const fs::path& file, std::string_view content,
    const std::function<bool()>& may_replace) {
    std::string tmp;
    int fd = -1;
    // A leftover under the same name, such as one from a dead process whose pid was reused, only
    // moves the counter on.
    do {
        tmp = temporary_name(name);
        fd = ::openat(dir, tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) return failure("cannot create", file.parent_path() / tmp, errno);

    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    // Taken before close, which may overwrite errno.
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    // Asked only once the new content is flushed; on false the temporary goes and the target stays
    // untouched.
    if (ok && may_replace && !may_replace()) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return std::unexpected("cannot write " + file.string() + ": stopped before replacing it");
    }
    if (ok && ::renameat(dir, tmp.c_str(), dir, name.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlinkat(dir, tmp.c_str(), 0);
        return failure("cannot write", file, err);
    }

    // The rename is only durable once the directory entry is on disk too.
    if (::fsync(dir) != 0 && errno != EINVAL)
        return failure("cannot flush", file.parent_path(), errno);
    return {};
}

std::expected<void, std::string> AtomicFileWriter::write(const fs::path& file,
                                                         std::string_view content) {
    const fs::path dir = file.parent_path();
    std::error_code ec;
    // An existing folder is not an error here.
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected("cannot create " + dir.string() + ": " + ec.message());
    platform::Fd fd(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (!fd) return failure("cannot open", dir, errno);
    return write_in(fd.get(), file.filename().string(), file, content, {});
}

}  // namespace shell::store
