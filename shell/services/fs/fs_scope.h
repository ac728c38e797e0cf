#pragma once
// Which paths the file-system service may touch in one call: the global scope "fs" and the
// call's command scope, plus the service's own scope of paths dropped on the window.
#include <expected>
#include <filesystem>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "declaration/access_table.h"
#include "shell/platform/dirs.h"
#include "shell/services/fs/file_ops.h"
#include "shell/services/fs/scope_entries.h"

namespace services {

class FsScope {
  public:
    explicit FsScope(const platform::Dirs& dirs);

    // For a dropped path: a file by itself, a folder with everything below it.
    void allow_dropped(const std::filesystem::path& p);

    // The check for one call; fails when a scope cannot be read or compiled.
    std::expected<ScopeCheck, std::string> for_call(
        const declaration::AccessTable* access,
        const std::vector<declaration::CommandGrant>& grants) const;

  private:
    const platform::Dirs& dirs_;
    mutable std::mutex mutex_;
    std::optional<scope::PathScope> own_;
};

}  // namespace services
