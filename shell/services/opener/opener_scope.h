#pragma once
// The opener's reading of its global scope: path patterns for files, link globs for addresses.
#include <expected>
#include <string>
#include <vector>

#include "declaration/access_table.h"
#include "shell/scope/glob.h"
#include "shell/services/fs/scope_entries.h"

namespace services {

struct OpenerScope {
    ScopeEntries entries;
    std::vector<scope::Glob> allow_links, deny_links;

    // Deny first; then some allow pattern must match the whole link.
    bool link_allowed(const std::string& url) const;
};

// Fails with "error deserializing scope: ..." or "invalid glob pattern: ...".
std::expected<OpenerScope, std::string> read_opener_scope(const declaration::Scope& scope);

}  // namespace services
