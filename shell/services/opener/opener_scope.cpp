/*
 * Turns a declared scope into an OpenerScope. read_scope gives the path entries and the allow and
 * deny URL lists, and each list is then compiled into link globs that link_allowed checks.
 */
#include "shell/services/opener/opener_scope.h"

namespace services {

namespace {
// Stops at the first pattern that fails to compile, so one bad entry fails the whole scope. An
// empty list gives an empty vector.
std::expected<std::vector<scope::Glob>, std::string> compile_links(
    const std::vector<std::string>& patterns) {
    std::vector<scope::Glob> out;
    for (const auto& p : patterns) {
        auto g = scope::Glob::compile(p, scope::GlobKind::Link);
        if (!g) return std::unexpected("invalid glob pattern: " + g.error());
        out.push_back(std::move(*g));
    }
    return out;
}
}  // namespace

// With no allow patterns, every link is refused.
bool OpenerScope::link_allowed(const std::string& url) const {
    for (const auto& g : deny_links)
        if (g.matches(url)) return false;
    for (const auto& g : allow_links)
        if (g.matches(url)) return true;
    return false;
}

std::expected<OpenerScope, std::string> read_opener_scope(const declaration::Scope& scope) {
    auto entries = read_scope(scope);
    if (!entries) return std::unexpected(entries.error());
    auto allow = compile_links(entries->allow_urls);
    if (!allow) return std::unexpected(allow.error());
    auto deny = compile_links(entries->deny_urls);
    if (!deny) return std::unexpected(deny.error());
    return OpenerScope{std::move(*entries), std::move(*allow), std::move(*deny)};
}

}  // namespace services
