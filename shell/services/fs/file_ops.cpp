#include "shell/services/fs/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>

#include "shell/platform/fd.h"

namespace services {
namespace stdfs = std::filesystem;

namespace {

std::string os_error(int err) {
    return std::system_category().message(err);
}

std::string forbidden(const stdfs::path& p) {
    return "forbidden path: " + p.string();
}

using platform::Fd;

int open_dir(const stdfs::path& p) {
    return ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int open_child_dir(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

}  // namespace

std::expected<void, std::string> make_directory(const stdfs::path& p, bool recursive,
                                                std::optional<mode_t> mode,
                                                const ScopeCheck& allowed) {
    auto fail = [&](int err) {
        return std::unexpected("failed to create directory at path: " + p.string() +
                               " with error: " + os_error(err));
    };
    const mode_t m = mode.value_or(0777);
    if (!recursive) {
        Fd parent(open_dir(p.parent_path().empty() ? stdfs::path(".") : p.parent_path()));
        if (!parent) return fail(errno);
        auto real = platform::fd_location(parent.get());
        if (!real || !allowed(*real / p.filename())) return std::unexpected(forbidden(p));
        if (::mkdirat(parent.get(), p.filename().c_str(), m) != 0) return fail(errno);
        return {};
    }
    auto a = platform::open_deepest_existing(p, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!a) return fail(a.error());
    stdfs::path target = a->real;
    for (const auto& c : a->rest) target /= c;
    if (!allowed(target)) return std::unexpected(forbidden(p));
    Fd dir = std::move(a->fd);
    for (const auto& c : a->rest) {
        int made = ::mkdirat(dir.get(), c.c_str(), m) == 0 ? 0 : errno;
        if (made != 0 && made != EEXIST) return fail(made);
        // O_NOFOLLOW: a link put in place of a component cannot lead the rest elsewhere.
        Fd next(open_child_dir(dir.get(), c));
        if (!next) return fail(made ? made : errno);
        dir = std::move(next);
    }
    return {};
}

std::expected<void, std::string> write_file(const stdfs::path& p,
                                            std::span<const std::uint8_t> data,
                                            const WriteOptions& options,
                                            const ScopeCheck& allowed) {
    auto open_failed = [&](int err) {
        return std::unexpected("failed to open file at path: " + p.string() +
                               " with error: " + os_error(err));
    };
    auto not_regular = [&] {
        return std::unexpected("failed to open file at path: " + p.string() +
                               " with error: not a regular file");
    };
    if (!p.has_filename()) return open_failed(EISDIR);
    Fd parent(open_dir(p.parent_path().empty() ? stdfs::path(".") : p.parent_path()));
    if (!parent) return open_failed(errno);
    auto real = platform::fd_location(parent.get());
    if (!real || !allowed(*real / p.filename())) return std::unexpected(forbidden(p));

    // Only a regular file is written: opening a pipe would wait for a reader that never comes,
    // and opening a device could act on it. The type is looked at before the open and again on
    // what the open gave, and O_NONBLOCK keeps a pipe swapped in between from holding the open.
    struct stat st {};
    if (::fstatat(parent.get(), p.filename().c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(st.st_mode) && !S_ISDIR(st.st_mode) && !S_ISLNK(st.st_mode))
        return not_regular();
    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK;
    if (options.append) flags |= O_APPEND;
    if (options.create_new)
        flags |= O_CREAT | O_EXCL;
    else if (options.create)
        flags |= O_CREAT;
    // Only the permission bits: a page never makes a set-user-id or set-group-id file.
    const mode_t mode = options.mode.value_or(0666) & 0777;
    Fd file(::openat(parent.get(), p.filename().c_str(), flags, mode));
    if (!file) return open_failed(errno);
    if (::fstat(file.get(), &st) != 0) return open_failed(errno);
    if (!S_ISREG(st.st_mode)) return not_regular();
    if (::fcntl(file.get(), F_SETFL, flags & O_APPEND) != 0) return open_failed(errno);
    // Emptied only now that it is known to be a regular file (O_TRUNC would act on anything).
    if (!options.append && ::ftruncate(file.get(), 0) != 0) return open_failed(errno);

    auto write_failed = [&](int err) {
        return std::unexpected("failed to write bytes to file at path: " + p.string() +
                               " with error: " + os_error(err));
    };
    const std::uint8_t* at = data.data();
    std::size_t left = data.size();
    while (left > 0) {
        ssize_t n = ::write(file.get(), at, left);
        if (n < 0) {
            if (errno == EINTR) continue;
            return write_failed(errno);
        }
        at += n;
        left -= static_cast<std::size_t>(n);
    }
    if (::close(file.release()) != 0) return write_failed(errno);
    return {};
}

std::expected<void, std::string> remove_path(const stdfs::path& p, bool recursive) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0)
        return std::unexpected("failed to get metadata of path: " + p.string() +
                               " with error: " + os_error(errno));
    auto fail = [&](int err) {
        return std::unexpected("failed to remove path: " + p.string() +
                               " with error: " + os_error(err));
    };
    // A link goes itself; what it points at is never looked at. Pipes, sockets and devices are
    // no attachment and stay where they are.
    if (!S_ISDIR(st.st_mode) && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode))
        return std::unexpected("failed to remove path: " + p.string() +
                               " with error: not a regular file or folder");
    if (!S_ISDIR(st.st_mode)) {
        if (::unlink(p.c_str()) != 0) return fail(errno);
        return {};
    }
    if (!recursive) {
        if (::rmdir(p.c_str()) != 0) return fail(errno);
        return {};
    }
    std::error_code ec;
    stdfs::remove_all(p, ec);
    if (ec) return fail(ec.value());
    return {};
}

}  // namespace services
