/*
 * Decides whether a page may call a host command, and which scopes then confine it, using grants
 * resolved ahead of time. admit refuses the call when any deny grant matches, and otherwise keeps
 * only the allow grants that match. command_scope_for merges the scopes of the grants that admit
 * returned. Every lookup holds the one mutex that also guards the compiled-scope caches.
 */
#include "declaration/access_table.h"

#include <algorithm>

namespace declaration {

namespace {

// If either side is local, both must be local, so a local grant never admits a remote caller.
// Otherwise the grant's URL pattern is compiled on every call, and a pattern that fails to compile
// matches nothing.
bool context_matches(const ExecutionContext& context, const CallerOrigin& origin) {
    if (context.local || origin.local) return context.local && origin.local;
    auto pattern = scope::Glob::compile(context.remote_url_pattern, scope::GlobKind::Link);
    return pattern && pattern->matches(origin.url);
}

bool any_matches(const std::vector<scope::Glob>& patterns, std::string_view label) {
    return std::ranges::any_of(patterns, [&](const scope::Glob& g) { return g.matches(label); });
}

}  // namespace

AccessTable::AccessTable(ManifestMap manifests, ResolvedGrants grants)
    : manifests_(std::move(manifests)), grants_(std::move(grants)) {
    for (const auto& [id, scope] : grants_.command_scopes)
        command_scope_cache_.emplace(id, nullptr);
}
AccessTable::AccessTable(AccessTable&&) noexcept = default;
AccessTable& AccessTable::operator=(AccessTable&&) noexcept = default;

std::optional<std::vector<CommandGrant>> AccessTable::admit(std::string_view key,
                                                            std::string_view window,
                                                            std::string_view webview,
                                                            const CallerOrigin& origin) const {
    std::lock_guard lock(*mutex_);
    const std::string k(key);
    // Deny wins: a single denied grant whose context matches refuses the call before any window or
    // webview pattern is looked at.
    if (auto denied = grants_.denied.find(k); denied != grants_.denied.end()) {
        for (const CommandGrant& g : denied->second) {
            if (context_matches(g.context, origin)) return std::nullopt;
        }
    }
    auto allowed = grants_.allowed.find(k);
    if (allowed == grants_.allowed.end()) return std::nullopt;
    std::vector<CommandGrant> kept;
    for (const CommandGrant& g : allowed->second) {
        if (!context_matches(g.context, origin)) continue;
        if (any_matches(g.webviews, webview) || any_matches(g.windows, window)) kept.push_back(g);
    }
    if (kept.empty()) return std::nullopt;
    return kept;
}

Scope AccessTable::command_scope_for(const std::vector<CommandGrant>& grants) const {
    Scope out;
    std::lock_guard lock(*mutex_);
    for (const CommandGrant& g : grants) {
        if (!g.scope_id) continue;
        auto it = grants_.command_scopes.find(*g.scope_id);
        if (it == grants_.command_scopes.end()) continue;
        out.allow.insert(out.allow.end(), it->second.allow.begin(), it->second.allow.end());
        out.deny.insert(out.deny.end(), it->second.deny.begin(), it->second.deny.end());
    }
    return out;
}

Scope AccessTable::global_scope_for(std::string_view service) const {
    std::lock_guard lock(*mutex_);
    auto it = grants_.global_scopes.find(std::string(service));
    // An unknown service yields an empty Scope, with no allow and no deny entries.
    if (it == grants_.global_scopes.end()) return {};
    return it->second;
}

}  // namespace declaration
