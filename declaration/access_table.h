#pragma once
// The access table: which host commands a page may call, and the scopes that confine them.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "declaration/manifests.h"
#include "shell/scope/glob.h"

namespace declaration {

struct CallerOrigin {
    bool local = true;
    std::string url;  // the page's URL, kept for remote callers
};

struct ExecutionContext {
    bool local = true;
    std::string remote_url_pattern;  // only for remote content
};

struct CommandGrant {
    std::optional<std::uint64_t> scope_id;
    std::vector<scope::Glob> windows;
    std::vector<scope::Glob> webviews;
    ExecutionContext context;
};

using ScopeValue = nlohmann::json;  // every stored value is {"path": ...} or {"url": ...}

struct Scope {
    std::vector<ScopeValue> allow;
    std::vector<ScopeValue> deny;
};

struct ResolvedGrants {
    std::map<std::string, std::vector<CommandGrant>> allowed;
    std::map<std::string, std::vector<CommandGrant>> denied;
    std::map<std::uint64_t, Scope> command_scopes;
    std::map<std::string, Scope> global_scopes;
    bool own_command_check = false;
};

class AccessTable {
  public:
    AccessTable() = default;
    AccessTable(ManifestMap manifests, ResolvedGrants grants);
    AccessTable(AccessTable&&) noexcept;
    AccessTable& operator=(AccessTable&&) noexcept;

    // Copies of the grants that let this call through, in stored order; nothing when refused.
    std::optional<std::vector<CommandGrant>> admit(std::string_view key, std::string_view window,
                                                   std::string_view webview,
                                                   const CallerOrigin& origin) const;
    Scope command_scope_for(const std::vector<CommandGrant>& grants) const;
    Scope global_scope_for(std::string_view service) const;

    // A service's own compiled form of a scope, computed once and kept in the scope's cache slot.
    template <class T, class Make>
    std::shared_ptr<const T> cached_global_scope(std::string_view service, Make make) const;
    // The same for one command scope; nothing when the table holds no scope of that id.
    template <class T, class Make>
    std::shared_ptr<const T> cached_command_scope(std::uint64_t id, Make make) const;

    bool own_command_check() const { return grants_.own_command_check; }
    const ManifestMap& manifests() const { return manifests_; }
    const ResolvedGrants& grants() const { return grants_; }

  private:
    ManifestMap manifests_;
    ResolvedGrants grants_;
    mutable std::unique_ptr<std::mutex> mutex_ = std::make_unique<std::mutex>();
    mutable std::map<std::uint64_t, std::shared_ptr<const void>> command_scope_cache_;
    mutable std::map<std::string, std::shared_ptr<const void>, std::less<>> global_scope_cache_;
};

template <class T, class Make>
std::shared_ptr<const T> AccessTable::cached_global_scope(std::string_view service,
                                                          Make make) const {
    {
        std::lock_guard lock(*mutex_);
        auto it = global_scope_cache_.find(service);
        if (it != global_scope_cache_.end()) return std::static_pointer_cast<const T>(it->second);
    }
    auto made = std::make_shared<const T>(make(global_scope_for(service)));
    std::lock_guard lock(*mutex_);
    auto [it, inserted] = global_scope_cache_.emplace(std::string(service), made);
    return std::static_pointer_cast<const T>(it->second);
}

template <class T, class Make>
std::shared_ptr<const T> AccessTable::cached_command_scope(std::uint64_t id, Make make) const {
    Scope scope;
    {
        std::lock_guard lock(*mutex_);
        auto slot = command_scope_cache_.find(id);
        if (slot == command_scope_cache_.end()) return nullptr;
        if (slot->second) return std::static_pointer_cast<const T>(slot->second);
        scope = grants_.command_scopes.at(id);
    }
    auto made = std::make_shared<const T>(make(scope));
    std::lock_guard lock(*mutex_);
    auto& slot = command_scope_cache_[id];
    if (!slot) slot = made;  // another thread may have filled it meanwhile: keep the first
    return std::static_pointer_cast<const T>(slot);
}

// The table this program ships: 135 keys, 143 grants, command scopes 1 and 2, global scopes
// "fs" and "opener". Compiles the "main" window patterns; throws on a bad pattern.
ResolvedGrants shipped_grants();

}  // namespace declaration
