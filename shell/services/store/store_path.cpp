#include "shell/services/store/store_path.h"

namespace shell::store {
namespace fs = std::filesystem;

std::expected<fs::path, std::string> resolve_store_path(const std::optional<fs::path>& data_dir,
                                                        const std::string& name) {
    if (!data_dir) return std::unexpected("unknown path");
    if (name.empty()) return std::unexpected("store path is empty");
    if (name.find('\0') != std::string::npos)
        return std::unexpected("store path must not contain a NUL character");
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

}  // namespace shell::store
