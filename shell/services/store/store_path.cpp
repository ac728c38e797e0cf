/*
 * Turns a store name, relative to the app data directory, into a path and an open folder.
 * resolve_store_path checks only the name's text. resolve_store_file also looks at the disk: links
 * must not lead out of the data directory, and an existing target must be a regular file.
 * open_store_folder opens, and on request creates, the folder that holds the file and records the
 * data directory's real location. read_store_text then reads through that open folder and checks
 * the opened descriptor again.
 */
#include "shell/services/store/store_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "shell/platform/fd.h"
#include "shell/services/path/path_text.h"

namespace shell::store {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> resolve_store_path(const std::optional<fs::path>& data_dir,
                                                        const std::string& name) {
    if (!data_dir) return std::unexpected("unknown path");
    if (name.empty()) return std::unexpected("store path is empty");
    if (auto refused = services::path::nul_refusal(name, "store path"))
        return std::unexpected(*refused);
    const fs::path given(name);
    // A rooted path would replace data_dir entirely in the join at the end.
    if (given.is_absolute() || given.has_root_path())
        return std::unexpected("store path must be relative to the app data directory: " + name);
    // Checked on the parts as given, so "a/../b" is refused even though it would normalize to a
    // path inside.
    for (const auto& part : given)
        if (part == "..")
            return std::unexpected("store path must not contain a \"..\" component: " + name);
    fs::path normal = given.lexically_normal();
    // "a/" normalizes to a path with an empty filename, and "./." to ".", which has a filename but
    // names the data directory itself.
    if (!normal.has_filename() || normal == ".")
        return std::unexpected("store path does not name a file: " + name);
    return *data_dir / normal;
}

namespace {

// The real location of the deepest part that exists, with the parts not yet created appended after
// it.
fs::path joined(const platform::DeepestExisting& found) {
    fs::path p = found.real;
    for (const auto& part : found.rest) p /= part;
    return p;
}

bool beneath(const fs::path& p, const fs::path& base) {
    const fs::path inside = p.lexically_relative(base);
    // Empty when the two paths cannot be related; p equal to base gives "." and counts as beneath.
    return !inside.empty() && *inside.begin() != "..";
}

std::string leads_outside(const std::string& name) {
    return "store path leads outside the app data directory: " + name;
}

std::string not_a_regular_file(const std::string& name) {
    return "store path does not name a regular file: " + name;
}

std::string failed(const char* what, const fs::path& p, int err) {
    return std::string(what) + " " + p.string() + ": " + std::strerror(err);
}

}  // namespace

std::expected<fs::path, std::string> resolve_store_file(const std::optional<fs::path>& data_dir,
                                                        const std::string& name) {
    auto lexical = resolve_store_path(data_dir, name);
    if (!lexical) return lexical;
    const std::string not_a_file = not_a_regular_file(name);
    // O_PATH opens nothing for reading, so a pipe on the way cannot hold the load.
    auto base = platform::open_deepest_existing(*data_dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    auto reached = platform::open_deepest_existing(*lexical, O_PATH | O_CLOEXEC);
    // An ELOOP while following the name is refused as not a regular file rather than let through.
    if (!reached && reached.error() == ELOOP) return std::unexpected(not_a_file);
    // Where nothing can be looked at, reading and writing fail on their own, as for any file.
    if (!base || !reached) return lexical;

    // Example: with data "/d" and "/d/x" a link to "/e/x", the result is "../e/x" and the name is
    // refused.
    const fs::path inside = joined(*reached).lexically_relative(joined(*base));
    if (inside.empty() || *inside.begin() == "..") return std::unexpected(leads_outside(name));
    struct stat st {};
    // A name that reaches the data directory itself is refused; when every part exists the target
    // must be a regular file, while a missing file passes.
    if (inside == "." ||
        (reached->rest.empty() && (::fstat(reached->fd.get(), &st) != 0 || !S_ISREG(st.st_mode))))
        return std::unexpected(not_a_file);
    // Built from the resolved part, so links inside the data directory are already followed.
    return *data_dir / inside;
}

std::expected<StoreFolder, std::string> open_store_folder(const std::optional<fs::path>& data_dir,
                                                          const std::string& name, bool create,
                                                          bool file_too) {
    auto file = file_too ? resolve_store_file(data_dir, name) : resolve_store_path(data_dir, name);
    if (!file) return std::unexpected(file.error());
    StoreFolder out;
    out.file = *file;
    out.name = file->filename().string();
    out.shown = name;
    auto base = platform::open_deepest_existing(*data_dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    if (!base) return std::unexpected(failed("cannot open", *data_dir, base.error()));
    out.real_base = joined(*base);

    const fs::path folder = file->parent_path();
    auto found = platform::open_deepest_existing(folder, O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (!found) return std::unexpected(failed("cannot open", folder, found.error()));
    if (!beneath(joined(*found), out.real_base)) return std::unexpected(leads_outside(name));
    // Without create, a folder that does not exist yet leaves out.dir unset; read_store_text then
    // sees no file.
    if (!found->rest.empty() && !create) return out;
    platform::Fd dir = std::move(found->fd);
    // Each new folder is made inside the last one checked and opened without following a link,
    // so nothing put in its place meanwhile is entered.
    for (const auto& part : found->rest) {
        // EEXIST is accepted because another process may have made the folder meanwhile; the
        // openat below then refuses it if it is a link.
        if (::mkdirat(dir.get(), part.c_str(), 0777) != 0 && errno != EEXIST)
            return std::unexpected(failed("cannot create", folder, errno));
        platform::Fd next(
            ::openat(dir.get(), part.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
        if (!next) return std::unexpected(failed("cannot create", folder, errno));
        dir = std::move(next);
    }
    out.dir = std::move(dir);
    return out;
}

std::expected<StoreFileText, std::string> read_store_text(const StoreFolder& folder) {
    // No open folder means the folder does not exist yet, so neither does the file.
    if (!folder.dir) return StoreFileText{};
    // Non-blocking so that a FIFO under the store's name cannot hang the save.
    platform::Fd fd(
        ::openat(folder.dir.get(), folder.name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (!fd) {
        if (errno == ENOENT || errno == ENOTDIR) return StoreFileText{};
        if (errno == ELOOP) return std::unexpected(not_a_regular_file(folder.shown));
        // Something stands there but cannot be opened: it exists and is unreadable.
        return StoreFileText{true, false, {}};
    }
    struct stat st {};
    if (::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode))
        return std::unexpected(not_a_regular_file(folder.shown));
    // The name was resolved earlier, so where the opened file really lies is checked again from
    // its descriptor.
    auto real = platform::fd_location(fd.get());
    if (!real || !beneath(*real, folder.real_base))
        return std::unexpected(leads_outside(folder.shown));
    return read_store_text(fd.get());
}

}  // namespace shell::store
