/*
 * Creates the private per-update folder and the files written into it. make_update_folder names
 * each attempt with random_suffix fed by the caller's RandomBytes. write_new_file then creates
 * files inside that folder without ever replacing anything already there.
 */
#include "shell/services/updater/temp_folder.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "shell/services/updater/system_error.h"

namespace updater {

std::string random_suffix(const RandomBytes& random) {
    static constexpr char kAlphabet[] =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::string out;
    // Bytes 248 to 255 are skipped because 248 is 4 × 62, so each character gets exactly four byte
    // values; for example, byte 70 gives 70 % 62 = 8, which is 'I'. Another 16 bytes are drawn
    // until there are six characters.
    while (out.size() < 6) {
        std::uint8_t b[16];
        random(b, sizeof b);
        // Rejection keeps the 62 characters equally likely.
        for (std::uint8_t v : b)
            if (v < 248 && out.size() < 6) out += kAlphabet[v % 62];
    }
    return out;
}

std::expected<std::filesystem::path, std::string> make_update_folder(
    const std::filesystem::path& base, const std::string& name, const std::string& version,
    const RandomBytes& random) {
    int err = 0;
    // Only a name clash (EEXIST) leads to a fresh suffix, for up to 16 attempts. Any other mkdir
    // error stops at once, and after 16 clashes the EEXIST text is returned.
    for (int attempt = 0; attempt < 16; ++attempt) {
        auto dir = base / (name + "-" + version + "-updater-" + random_suffix(random));
        if (::mkdir(dir.c_str(), 0700) == 0) return dir;
        err = errno;
        if (err != EEXIST) break;
    }
    return std::unexpected(system_error_text(err));
}

std::string installer_file_name(const std::string& name, const std::string& version,
                                const std::string& extension) {
    return name + "-" + version + "-installer" + extension;
}

std::expected<void, std::string> write_new_file(const std::filesystem::path& path,
                                                std::span<const std::uint8_t> bytes,
                                                unsigned mode) {
    // O_EXCL fails if the path exists and O_NOFOLLOW fails on a symbolic link there, so nothing
    // already present is written through.
    int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0) return std::unexpected(system_error_text(errno));
    std::size_t done = 0;
    while (done < bytes.size()) {
        ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            // errno is saved before close, which may change it.
            int err = errno;
            ::close(fd);
            return std::unexpected(system_error_text(err));
        }
        done += static_cast<std::size_t>(n);
    }
    if (::close(fd) != 0) return std::unexpected(system_error_text(errno));
    return {};
}

}  // namespace updater
