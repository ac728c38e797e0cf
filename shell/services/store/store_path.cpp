#include "shell/services/store/store_path.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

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
    if (given.is_absolute() || given.has_root_path())
        return std::unexpected("store path must be relative to the app data directory: " + name);
    for (const auto& part : given)
        if (part == "..")
            return std::unexpected("store path must not contain a \"..\" component: " + name);
    fs::path normal = given.lexically_normal();
    if (!normal.has_filename() || normal == ".")
        return std::unexpected("store path does not name a file: " + name);
    return *data_dir / normal;
}

namespace {

fs::path joined(const platform::DeepestExisting& found) {
    fs::path p = found.real;
    for (const auto& part : found.rest) p /= part;
    return p;
}

}  // namespace

std::expected<fs::path, std::string> resolve_store_file(const std::optional<fs::path>& data_dir,
                                                        const std::string& name) {
    auto lexical = resolve_store_path(data_dir, name);
    if (!lexical) return lexical;
    const std::string not_a_file = "store path does not name a regular file: " + name;
    // O_PATH opens nothing for reading, so a pipe on the way cannot hold the load.
    auto base = platform::open_deepest_existing(*data_dir, O_PATH | O_DIRECTORY | O_CLOEXEC);
    auto reached = platform::open_deepest_existing(*lexical, O_PATH | O_CLOEXEC);
    if (!reached && reached.error() == ELOOP) return std::unexpected(not_a_file);
    // Where nothing can be looked at, reading and writing fail on their own, as for any file.
    if (!base || !reached) return lexical;

    const fs::path inside = joined(*reached).lexically_relative(joined(*base));
    if (inside.empty() || *inside.begin() == "..")
        return std::unexpected("store path leads outside the app data directory: " + name);
    struct stat st {};
    if (inside == "." ||
        (reached->rest.empty() && (::fstat(reached->fd.get(), &st) != 0 || !S_ISREG(st.st_mode))))
        return std::unexpected(not_a_file);
    return *data_dir / inside;
}

}  // namespace shell::store
