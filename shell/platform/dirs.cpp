/*
 * Answers each base directory from the environment first: an XDG variable if it is set and
 * absolute, otherwise a fixed folder under the home folder. The home folder itself comes from
 * HOME, or from the user database. Nothing is cached, so every resolve reads the environment
 * again, and nothing checks that a folder exists. The App* directories add the application
 * identifier to a base folder. The executable's folder answers both Resource and Executable.
 */
#include "shell/platform/dirs.h"

#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <vector>

namespace platform {
namespace fs = std::filesystem;

namespace {
std::optional<fs::path> env_dir(const char* name) {
    const char* v = std::getenv(name);
    // Unset and empty are treated alike, so an empty XDG_CACHE_HOME falls back to ~/.cache.
    if (!v || !*v) return std::nullopt;
    fs::path p(v);
    if (!p.is_absolute()) return std::nullopt;  // XDG says relative values are to be ignored
    return p;
}
// The running user's entry in the user database, as GLib falls back to it without HOME.
std::optional<fs::path> user_database_home() {
    // getpwuid_r reports ERANGE when the buffer is too small. The buffer doubles from 16 KiB up to
    // 1 MiB; an ERANGE at that size ends the loop and the lookup counts as failed.
    std::vector<char> buffer(16384);
    passwd entry{};
    passwd* found = nullptr;
    int rc = 0;
    for (;;) {
        rc = ::getpwuid_r(::getuid(), &entry, buffer.data(), buffer.size(), &found);
        if (rc != ERANGE || buffer.size() >= (1u << 20)) break;
        buffer.resize(buffer.size() * 2);
    }
    // found stays null when the uid has no entry, which getpwuid_r reports with rc 0.
    if (rc != 0 || !found || !entry.pw_dir) return std::nullopt;
    fs::path p(entry.pw_dir);
    if (!p.is_absolute()) return std::nullopt;
    return p;
}
std::optional<fs::path> home() {
    if (auto h = env_dir("HOME")) return h;
    return user_database_home();
}
std::optional<fs::path> xdg(const char* name, const char* fallback) {
    if (auto p = env_dir(name)) return p;
    // Example: with XDG_CONFIG_HOME unset and HOME=/home/u, Config gives /home/u/.config.
    if (auto h = home()) return *h / fallback;
    return std::nullopt;
}
}  // namespace

XdgDirs::XdgDirs(std::string identifier, fs::path executable)
    : identifier_(std::move(identifier)), executable_(std::move(executable)) {}

std::optional<fs::path> XdgDirs::resolve(BaseDirectory dir) const {
    auto with_id = [&](std::optional<fs::path> base) -> std::optional<fs::path> {
        if (!base) return std::nullopt;
        return *base / identifier_;
    };
    switch (dir) {
        // The user folders are fixed names joined to the home folder; no per-user folder settings
        // are read here.
        case BaseDirectory::Audio: return home() ? std::optional(*home() / "Music") : std::nullopt;
        case BaseDirectory::Cache: return xdg("XDG_CACHE_HOME", ".cache");
        case BaseDirectory::Config: return xdg("XDG_CONFIG_HOME", ".config");
        case BaseDirectory::Data: return xdg("XDG_DATA_HOME", ".local/share");
        case BaseDirectory::LocalData: return xdg("XDG_STATE_HOME", ".local/state");
        case BaseDirectory::Document: return home() ? std::optional(*home() / "Documents") : std::nullopt;
        case BaseDirectory::Download: return home() ? std::optional(*home() / "Downloads") : std::nullopt;
        case BaseDirectory::Picture: return home() ? std::optional(*home() / "Pictures") : std::nullopt;
        case BaseDirectory::Public: return home() ? std::optional(*home() / "Public") : std::nullopt;
        case BaseDirectory::Video: return home() ? std::optional(*home() / "Videos") : std::nullopt;
        case BaseDirectory::Resource:
        case BaseDirectory::Executable:
            // A bare file name has no parent path, so nothing is returned rather than an empty
            // path.
            if (executable_.empty() || !executable_.has_parent_path()) return std::nullopt;
            return executable_.parent_path();
        case BaseDirectory::Temp: {
            // A relative or empty TMPDIR is ignored just like the XDG variables, leaving /tmp.
            if (auto t = env_dir("TMPDIR")) return t;
            return fs::path("/tmp");
        }
        // Roaming application data: the store files and attachments live here.
        case BaseDirectory::AppConfig:
        // AppConfig and AppData name the same folder. Example: identifier "ident", HOME=/home/u
        // and no XDG_DATA_HOME give /home/u/.local/share/ident.
        case BaseDirectory::AppData: return with_id(xdg("XDG_DATA_HOME", ".local/share"));
        // Local application data: the web view's profile, caches and logs.
        case BaseDirectory::AppLocalData:
        // AppLocalData and AppCache share one folder under the state base, not under
        // XDG_CACHE_HOME.
        case BaseDirectory::AppCache: return with_id(xdg("XDG_STATE_HOME", ".local/state"));
        case BaseDirectory::AppLog: {
            auto d = with_id(xdg("XDG_STATE_HOME", ".local/state"));
            return d ? std::optional(*d / "logs") : std::nullopt;
        }
        case BaseDirectory::Desktop: return home() ? std::optional(*home() / "Desktop") : std::nullopt;
        // transform keeps an empty result empty and otherwise appends "fonts".
        case BaseDirectory::Font: return xdg("XDG_DATA_HOME", ".local/share").transform([](fs::path p) { return p / "fonts"; });
        case BaseDirectory::Home: return home();
        // There is no fallback here: without XDG_RUNTIME_DIR there is no runtime folder.
        case BaseDirectory::Runtime: return env_dir("XDG_RUNTIME_DIR");
        case BaseDirectory::Template: return home() ? std::optional(*home() / "Templates") : std::nullopt;
    }
    // Reached for an int value outside the named enumerators, which the enum type can hold.
    return std::nullopt;
}

}  // namespace platform
