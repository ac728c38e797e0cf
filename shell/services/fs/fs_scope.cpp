/*
 * Keeps the service's own path scope, which dropped files widen, and builds for each call a check
 * that joins it with the global "fs" scope and the command scope. The mutex guards the own scope
 * while drops change it. Each check gets its own copy, so a later drop never changes a check
 * already handed out.
 */
#include "shell/services/fs/fs_scope.h"

#include <memory>

namespace services {

using Entries = std::expected<ScopeEntries, std::string>;

FsScope::FsScope(const platform::Dirs& dirs) : dirs_(dirs) {
    // An empty scope; if it fails to compile, own_ stays empty and allow_dropped does nothing.
    auto empty = scope::PathScope::compile(
        {}, {}, [](std::string_view) { return std::optional<std::filesystem::path>(); });
    if (empty) own_ = std::move(*empty);
}

void FsScope::allow_dropped(const std::filesystem::path& p) {
    std::error_code ec;
    // A failed lookup counts as not a folder, so the path is allowed as a single file.
    const bool folder = std::filesystem::is_directory(p, ec);
    std::lock_guard lock(mutex_);
    if (own_) own_->allow_path(p, folder);
}

std::expected<ScopeCheck, std::string> FsScope::for_call(
    const declaration::AccessTable* access,
    const std::vector<declaration::CommandGrant>& grants) const {
    ScopeEntries entries;
    if (access) {
        auto global = access->cached_global_scope<Entries>(
            "fs", [](const declaration::Scope& s) { return read_scope(s); });
        if (!*global) return std::unexpected(global->error());
        entries = **global;
        auto command = read_scope(access->command_scope_for(grants));
        if (!command) return std::unexpected(command.error());
        entries.append(*command);
    }
    auto compiled = compile_path_scope(entries, dirs_);
    if (!compiled) return std::unexpected(compiled.error());

    std::optional<scope::PathScope> own;
    {
        std::lock_guard lock(mutex_);
        own = own_;
    }
    auto call = std::make_shared<const scope::PathScope>(std::move(*compiled));
    auto mine = std::make_shared<const std::optional<scope::PathScope>>(std::move(own));
    // A deny in either scope beats an allow in the other: a path allowed by the command scope but
    // denied by the own scope is refused.
    return ScopeCheck([call, mine](const std::filesystem::path& p) {
        const bool forbidden = call->is_forbidden(p) || (*mine && (*mine)->is_forbidden(p));
        if (forbidden) return false;
        return call->is_allowed(p) || (*mine && (*mine)->is_allowed(p));
    });
}

}  // namespace services
