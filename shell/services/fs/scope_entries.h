#pragma once
// A scope's values read into the forms the file services use: path patterns and link patterns.
#include <expected>
#include <string>
#include <vector>

#include "declaration/access_table.h"
#include "shell/platform/dirs.h"
#include "shell/scope/path_scope.h"

namespace services {

struct ScopeEntries {
    std::vector<std::string> allow_paths, deny_paths;
    std::vector<std::string> allow_urls, deny_urls;

    void append(const ScopeEntries& other);
};

// Every value must be an object with a string member "path" or "url"; anything else fails with
// "error deserializing scope: " + the reason.
std::expected<ScopeEntries, std::string> read_scope(const declaration::Scope& scope);

// Compiled afresh for each call: the canonical forms depend on what exists at that moment.
std::expected<scope::PathScope, std::string> compile_path_scope(const ScopeEntries& entries,
                                                                const platform::Dirs& dirs);

}  // namespace services
