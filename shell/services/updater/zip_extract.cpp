/*
 * Unpacks a zip package held in memory into a folder, and finds the installer among what was
 * unpacked. extract_zip works in two passes. The first checks every entry's name, type and
 * recorded size against ZipLimits before anything touches the disk. The second creates folders
 * with make_dirs and writes each file, counting the inflated bytes again. Errors come back as
 * text: libzip's, the system's, or one built by invalid or too_large.
 */
#include "shell/services/updater/zip_extract.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <zip.h>

#include <memory>
#include <string_view>
#include <vector>

#include "shell/services/updater/system_error.h"

namespace updater {
namespace {

namespace fs = std::filesystem;

struct ArchiveCloser {
    // zip_discard closes the read-only archive without writing anything back.
    void operator()(zip_t* z) const { zip_discard(z); }
};
struct EntryCloser {
    void operator()(zip_file_t* f) const { zip_fclose(f); }
};

std::string invalid(std::string_view what, std::string_view name) {
    return "Invalid zip archive: " + std::string(what) + " `" + std::string(name) + "`";
}

// Both separators count: the package is made for Windows.
bool name_escapes(std::string_view name) {
    // Empty names, absolute paths and drive-letter names escape. After that, each segment between
    // separators is checked, so "a/../b" fails on its middle segment while "a/..b" passes.
    if (name.empty() || name.front() == '/' || name.front() == '\\') return true;
    if (name.size() >= 2 && name[1] == ':') return true;  // drive letter
    std::size_t start = 0;
    // The <= also visits the empty segment after a trailing separator.
    while (start <= name.size()) {
        auto end = name.find_first_of("/\\", start);
        if (end == std::string_view::npos) end = name.size();
        if (name.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

bool is_symlink_entry(zip_t* z, zip_uint64_t i) {
    zip_uint8_t opsys = 0;
    zip_uint32_t attributes = 0;
    if (zip_file_get_external_attributes(z, i, 0, &opsys, &attributes) != 0) return false;
    // For entries made on Unix, the high 16 bits of the external attributes hold the file mode.
    // Attributes that cannot be read count as not a link.
    return opsys == ZIP_OPSYS_UNIX && ((attributes >> 16) & S_IFMT) == S_IFLNK;
}

std::expected<void, std::string> make_dirs(const fs::path& root, const fs::path& relative) {
    fs::path at = root;
    for (const auto& part : relative) {
        at /= part;
        // Each level is created with mode 0700, or accepted if it already exists.
        if (::mkdir(at.c_str(), 0700) != 0 && errno != EEXIST)
            return std::unexpected(system_error_text(errno));
        struct stat st {};
        // lstat: a directory we did not make ourselves, or anything else in its place, is refused.
        if (::lstat(at.c_str(), &st) != 0) return std::unexpected(system_error_text(errno));
        if (!S_ISDIR(st.st_mode)) return std::unexpected(system_error_text(ENOTDIR));
    }
    return {};
}

std::string too_large(const ZipLimits& limits) {
    return "Invalid zip archive: more than " + std::to_string(limits.max_total_bytes) +
           " bytes uncompressed";
}

std::string reader_error(zip_error_t* e) {
    return zip_error_strerror(e);
}

}  // namespace

std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive,
                                             const fs::path& dir, const ZipLimits& limits) {
    zip_error_t error;
    zip_error_init(&error);
    // The freep argument is 0, so libzip never frees the buffer; archive must stay alive until z
    // is closed.
    zip_source_t* src = zip_source_buffer_create(archive.data(), archive.size(), 0, &error);
    if (!src) {
        auto msg = reader_error(&error);
        zip_error_fini(&error);
        return std::unexpected(msg);
    }
    std::unique_ptr<zip_t, ArchiveCloser> z(
        zip_open_from_source(src, ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!z) {
        // On failure the source is still the caller's to free; on success the archive owns it, and
        // ArchiveCloser releases both.
        zip_source_free(src);
        auto msg = reader_error(&error);
        zip_error_fini(&error);
        return std::unexpected(msg);
    }
    zip_error_fini(&error);

    zip_int64_t count = zip_get_num_entries(z.get(), 0);
    if (count < 0) return std::unexpected(zip_strerror(z.get()));
    if (static_cast<std::uint64_t>(count) > limits.max_entries)
        return std::unexpected("Invalid zip archive: more than " +
                               std::to_string(limits.max_entries) + " entries");

    // Check every name and the sizes the directory records first, so a bad entry late in the
    // archive, or one too large, leaves nothing written.
    struct Entry {
        std::string name;
        std::uint64_t size;  // as recorded in the directory
    };
    std::vector<Entry> entries;
    std::uint64_t recorded_total = 0;
    for (zip_int64_t i = 0; i < count; ++i) {
        const char* raw = zip_get_name(z.get(), static_cast<zip_uint64_t>(i), ZIP_FL_ENC_GUESS);
        if (!raw) return std::unexpected(zip_strerror(z.get()));
        std::string name = raw;
        if (name_escapes(name))
            return std::unexpected(invalid("entry outside the extraction folder", name));
        if (is_symlink_entry(z.get(), static_cast<zip_uint64_t>(i)))
            return std::unexpected(invalid("symbolic link entry", name));
        zip_stat_t st;
        if (zip_stat_index(z.get(), static_cast<zip_uint64_t>(i), 0, &st) != 0)
            return std::unexpected(zip_strerror(z.get()));
        // An entry with no recorded size is charged the whole bound. With a limit of 100, that
        // entry uses all 100, and any later entry of nonzero size then fails.
        if (!(st.valid & ZIP_STAT_SIZE)) st.size = limits.max_total_bytes;
        // recorded_total never passes the bound, so this cannot overflow.
        if (st.size > limits.max_total_bytes - recorded_total)
            return std::unexpected(too_large(limits));
        recorded_total += st.size;
        entries.push_back({std::move(name), st.size});
    }

    // The directory may lie: what inflates is counted again while it is written.
    std::vector<char> buf(1 << 16);
    for (zip_int64_t i = 0; i < count; ++i) {
        const std::string& name = entries[static_cast<std::size_t>(i)].name;
        const std::uint64_t recorded = entries[static_cast<std::size_t>(i)].size;
        std::string_view trimmed = name;
        while (!trimmed.empty() && trimmed.back() == '/') trimmed.remove_suffix(1);
        fs::path rel = fs::path(trimmed).relative_path();
        // name cannot be empty here, since name_escapes refuses empty names. A trailing '/' marks
        // a folder entry, which is only created.
        if (name.back() == '/') {
            if (auto r = make_dirs(dir, rel); !r) return r;
            continue;
        }
        if (rel.has_parent_path())
            if (auto r = make_dirs(dir, rel.parent_path()); !r) return r;

        std::unique_ptr<zip_file_t, EntryCloser> in(
            zip_fopen_index(z.get(), static_cast<zip_uint64_t>(i), 0));
        if (!in) return std::unexpected(zip_strerror(z.get()));
        fs::path out_path = dir / rel;
        // O_EXCL makes a second entry with the same path, or any file already there, fail with
        // EEXIST instead of being overwritten.
        int fd =
            ::open(out_path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
        if (fd < 0) return std::unexpected(system_error_text(errno));
        std::expected<void, std::string> result;
        std::uint64_t written = 0;
        for (;;) {
            zip_int64_t n = zip_fread(in.get(), buf.data(), buf.size());
            if (n < 0) {
                result = std::unexpected(zip_file_strerror(in.get()));
                break;
            }
            if (n == 0) break;
            // Within its recorded size every entry keeps the total within the bound.
            written += static_cast<std::uint64_t>(n);
            // For example, an entry recorded as 10 bytes fails as soon as a read brings written
            // past 10, before those bytes reach the file.
            if (written > recorded) {
                result = std::unexpected(invalid("entry larger than its recorded size", name));
                break;
            }
            // Partial writes resume from where they stopped, and EINTR retries the same write.
            for (zip_int64_t done = 0; done < n;) {
                ssize_t w = ::write(fd, buf.data() + done, static_cast<std::size_t>(n - done));
                if (w < 0 && errno == EINTR) continue;
                if (w < 0) {
                    result = std::unexpected(system_error_text(errno));
                    break;
                }
                done += w;
            }
            if (!result) break;
        }
        // The file is always closed, and a close error is reported only if nothing failed before
        // it. A failure in this pass returns at once, leaving the files already written in dir.
        if (::close(fd) != 0 && result) result = std::unexpected(system_error_text(errno));
        if (!result) return result;
    }
    return {};
}

std::expected<fs::path, std::string> find_installer(const fs::path& dir) {
    std::error_code ec;
    // Scans only the top level of dir, in the order the directory iterator yields. It returns the
    // first regular file whose extension is exactly .exe or .msi, so ".EXE" does not match. An
    // iteration or status error ends the scan and its message is returned.
    for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
        auto ext = it->path().extension();
        if ((ext == ".exe" || ext == ".msi") && it->is_regular_file(ec)) return it->path();
    }
    if (ec) return std::unexpected(ec.message());
    return std::unexpected(kNoBinaryInArchive);
}

}  // namespace updater
