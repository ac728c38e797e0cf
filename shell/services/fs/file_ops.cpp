#include "shell/services/fs/file_ops.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <system_error>
#include <utility>
#include <vector>

namespace services {
namespace stdfs = std::filesystem;

namespace {

std::string os_error(int err) {
    return std::system_category().message(err);
}

std::string forbidden(const stdfs::path& p) {
    return "forbidden path: " + p.string();
}

class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept {
        reset();
        fd_ = std::exchange(o.fd_, -1);
        return *this;
    }
    ~Fd() { reset(); }
    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

  private:
    void reset() {
        if (fd_ >= 0) ::close(fd_);
        fd_ = -1;
    }
    int fd_;
};

int open_dir(const stdfs::path& p) {
    return ::open(p.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
}

int open_child_dir(int parent, const std::string& name) {
    return ::openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// Where an open directory really is, whatever links led to it.
std::optional<stdfs::path> where(int dirfd) {
    std::error_code ec;
    auto p = stdfs::read_symlink("/proc/self/fd/" + std::to_string(dirfd), ec);
    if (ec) return std::nullopt;
    return p;
}

// The deepest existing directory above or at `p`, opened, and the components below it.
struct Anchor {
    Fd dir;
    stdfs::path real;
    std::vector<std::string> rest;
};

std::expected<Anchor, int> anchor(const stdfs::path& p) {
    Anchor a;
    stdfs::path at = p;
    while (true) {
        int fd = open_dir(at.empty() ? stdfs::path(".") : at);
        if (fd >= 0) {
            a.dir = Fd(fd);
            break;
        }
        if (errno != ENOENT || !at.has_relative_path() || at.parent_path() == at)
            return std::unexpected(errno);
        a.rest.insert(a.rest.begin(), at.filename().string());
        at = at.parent_path();
    }
    auto real = where(a.dir.get());
    if (!real) return std::unexpected(EACCES);
    a.real = *real;
    return a;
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
        auto real = where(parent.get());
        if (!real || !allowed(*real / p.filename())) return std::unexpected(forbidden(p));
        if (::mkdirat(parent.get(), p.filename().c_str(), m) != 0) return fail(errno);
        return {};
    }
    auto a = anchor(p);
    if (!a) return fail(a.error());
    stdfs::path target = a->real;
    for (const auto& c : a->rest) target /= c;
    if (!allowed(target)) return std::unexpected(forbidden(p));
    Fd dir = std::move(a->dir);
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
    if (!p.has_filename()) return open_failed(EISDIR);
    Fd parent(open_dir(p.parent_path().empty() ? stdfs::path(".") : p.parent_path()));
    if (!parent) return open_failed(errno);
    auto real = where(parent.get());
    if (!real || !allowed(*real / p.filename())) return std::unexpected(forbidden(p));

    int flags = O_WRONLY | O_CLOEXEC | O_NOFOLLOW;
    if (options.append)
        flags |= O_APPEND;
    else
        flags |= O_TRUNC;
    if (options.create_new)
        flags |= O_CREAT | O_EXCL;
    else if (options.create)
        flags |= O_CREAT;
    Fd file(::openat(parent.get(), p.filename().c_str(), flags, options.mode.value_or(0666)));
    if (!file) return open_failed(errno);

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
