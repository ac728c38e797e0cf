#include "shell/services/store/store_file_writer.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <optional>
#include <string_view>
#include <system_error>

namespace shell::store {
namespace fs = std::filesystem;
namespace {

std::unexpected<std::string> failure(std::string_view what, const fs::path& p, int err) {
    return std::unexpected(std::string(what) + " " + p.string() + ": " + std::strerror(err));
}

bool write_all(int fd, std::string_view content) {
    while (!content.empty()) {
        ssize_t n = ::write(fd, content.data(), content.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        content.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// ".<name>." — every temporary file of that store file starts so.
std::string temporary_prefix(const fs::path& file) {
    std::string prefix = ".";
    prefix += file.filename().string();
    prefix += '.';
    return prefix;
}

// "<prefix><pid>.<n>.tmp": unique within the process by the counter, across processes by the pid.
fs::path temporary_name(const fs::path& file) {
    static std::atomic<unsigned long> counter{0};
    std::string name = temporary_prefix(file);
    name += std::to_string(::getpid());
    name += '.';
    name += std::to_string(counter.fetch_add(1));
    name += ".tmp";
    return file.parent_path() / name;
}

// Reads "<pid>.<n>.tmp" after the prefix; nothing when the name has another shape.
std::optional<pid_t> temporary_owner(std::string_view rest) {
    if (!rest.ends_with(".tmp")) return std::nullopt;
    rest.remove_suffix(4);
    auto dot = rest.find('.');
    if (dot == std::string_view::npos || dot == 0 || dot + 1 == rest.size()) return std::nullopt;
    auto digits = [](std::string_view s) {
        return s.find_first_not_of("0123456789") == std::string_view::npos;
    };
    if (!digits(rest.substr(0, dot)) || !digits(rest.substr(dot + 1)) || dot > 9) return std::nullopt;
    return static_cast<pid_t>(std::stol(std::string(rest.substr(0, dot))));
}

}  // namespace

void remove_stale_temporaries(const fs::path& file) {
    const std::string prefix = temporary_prefix(file);
    std::error_code ec;
    for (fs::directory_iterator it(file.parent_path(), ec), end; !ec && it != end; it.increment(ec)) {
        const std::string name = it->path().filename().string();
        if (!name.starts_with(prefix)) continue;
        auto owner = temporary_owner(std::string_view(name).substr(prefix.size()));
        if (!owner || *owner <= 0 || *owner == ::getpid()) continue;
        if (::kill(*owner, 0) != 0 && errno == ESRCH) ::unlink(it->path().c_str());
    }
}

std::expected<void, std::string> AtomicFileWriter::write(const fs::path& file,
                                                         std::string_view content) {
    const fs::path dir = file.parent_path();
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected("cannot create " + dir.string() + ": " + ec.message());

    fs::path tmp;
    int fd = -1;
    do {
        tmp = temporary_name(file);
        fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
    } while (fd < 0 && errno == EEXIST);
    if (fd < 0) return failure("cannot create", tmp, errno);

    bool ok = write_all(fd, content) && ::fsync(fd) == 0;
    int err = errno;
    if (::close(fd) != 0 && ok) {
        ok = false;
        err = errno;
    }
    if (ok && ::rename(tmp.c_str(), file.c_str()) != 0) {
        ok = false;
        err = errno;
    }
    if (!ok) {
        ::unlink(tmp.c_str());
        return failure("cannot write", file, err);
    }

    // The rename is only durable once the directory entry is on disk too.
    int dfd = ::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dfd < 0) return failure("cannot open", dir, errno);
    ok = ::fsync(dfd) == 0;
    err = errno;
    ::close(dfd);
    if (!ok && err != EINVAL) return failure("cannot flush", dir, err);
    return {};
}

}  // namespace shell::store
