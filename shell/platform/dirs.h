#pragma once
// Per-user base directories, numbered as the path service and the page know them.
#include <filesystem>
#include <optional>
#include <string>

namespace platform {

enum class BaseDirectory : int {
    Audio = 1, Cache, Config, Data, LocalData, Document, Download, Picture, Public, Video,
    Resource, Temp, AppConfig, AppData, AppLocalData, AppCache, AppLog, Desktop, Executable,
    Font, Home, Runtime, Template,
};

class Dirs {
public:
    virtual ~Dirs() = default;
    // Absolute directory without a trailing separator; nothing when the system cannot name it.
    virtual std::optional<std::filesystem::path> resolve(BaseDirectory dir) const = 0;
};

// XDG directories of the running user (roaming data: $XDG_DATA_HOME, local data: $XDG_STATE_HOME),
// joined with the application identifier for the App* directories. The home folder is $HOME, or
// the user database's entry when HOME is unset, empty or relative.
class XdgDirs final : public Dirs {
public:
    explicit XdgDirs(std::string identifier, std::filesystem::path executable = {});
    std::optional<std::filesystem::path> resolve(BaseDirectory dir) const override;

private:
    std::string identifier_;
    std::filesystem::path executable_;
};

}  // namespace platform
