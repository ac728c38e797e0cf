/*
 * Reads scope values into lists of path and URL patterns and compiles the path lists into a
 * PathScope. The URL lists are carried along, but compile_path_scope uses only the path ones.
 */
#include "shell/services/fs/scope_entries.h"

#include "shell/services/path/base_directories.h"

namespace services {

// Appends in order and keeps duplicates; the receiver's own entries stay first.
void ScopeEntries::append(const ScopeEntries& other) {
    auto add = [](std::vector<std::string>& to, const std::vector<std::string>& from) {
        to.insert(to.end(), from.begin(), from.end());
    };
    add(allow_paths, other.allow_paths);
    add(deny_paths, other.deny_paths);
    add(allow_urls, other.allow_urls);
    add(deny_urls, other.deny_urls);
}

namespace {
std::expected<void, std::string> read_values(const std::vector<declaration::ScopeValue>& values,
                                             std::vector<std::string>& paths,
                                             std::vector<std::string>& urls) {
    for (const auto& v : values) {
        auto fail = [&](const std::string& why) {
            // The failing value is dumped into the message so the bad entry can be found.
            return std::unexpected("error deserializing scope: " + why + " in " + v.dump());
        };
        if (!v.is_object()) return fail("expected an object with `path` or `url`");
        // When an object has both members, "path" is taken and "url" is ignored.
        if (auto p = v.find("path"); p != v.end()) {
            if (!p->is_string()) return fail("`path` must be a string");
            paths.push_back(p->get<std::string>());
        } else if (auto u = v.find("url"); u != v.end()) {
            if (!u->is_string()) return fail("`url` must be a string");
            urls.push_back(u->get<std::string>());
        } else {
            return fail("expected an object with `path` or `url`");
        }
    }
    return {};
}
}  // namespace

std::expected<ScopeEntries, std::string> read_scope(const declaration::Scope& scope) {
    ScopeEntries out;
    // Allow values are read before deny values; the first bad value ends the read.
    if (auto r = read_values(scope.allow, out.allow_paths, out.allow_urls); !r)
        return std::unexpected(r.error());
    if (auto r = read_values(scope.deny, out.deny_paths, out.deny_urls); !r)
        return std::unexpected(r.error());
    return out;
}

std::expected<scope::PathScope, std::string> compile_path_scope(const ScopeEntries& entries,
                                                                const platform::Dirs& dirs) {
    return scope::PathScope::compile(
        entries.allow_paths, entries.deny_paths,
        [&dirs](std::string_view var) { return path::resolve_variable(dirs, var); });
}

}  // namespace services
