#include "shell/scope/path_scope.h"

#include <algorithm>
#include <system_error>

#include "shell/scope/path_pattern.h"
#include "shell/scope/path_text.h"

namespace scope {

namespace {

namespace fs = std::filesystem;

constexpr int kMaxLinkHops = 40;  // as many as the kernel follows before ELOOP

std::expected<void, std::string> enter(std::vector<Glob>& set, const std::string& form,
                                       PathRules rules) {
    for (const Glob& g : set) {
        if (g.text() == form) return {};
    }
    auto glob = Glob::compile(form, GlobKind::Path, rules);
    if (!glob) return std::unexpected("invalid glob pattern: " + glob.error());
    set.push_back(std::move(*glob));
    return {};
}

std::expected<void, std::string> enter_all(std::vector<Glob>& set,
                                           const std::vector<std::string>& patterns,
                                           const VariableResolver& vars, PathRules rules) {
    for (const std::string& pattern : patterns) {
        auto forms = pattern_forms(pattern, vars, rules);
        if (!forms) continue;
        for (const std::string& form : *forms) {
            if (auto entered = enter(set, form, rules); !entered) return entered;
        }
    }
    return {};
}

// "\\?\C:\x" names the same file as "C:\x" (canonical forms on Windows carry the prefix), and
// every pattern with the prefix is also entered without it.
std::string without_verbatim_disk(std::string text) {
    const bool letter = text.size() >= 6 &&
                        ((text[4] >= 'a' && text[4] <= 'z') || (text[4] >= 'A' && text[4] <= 'Z'));
    if (letter && text.starts_with("\\\\?\\") && text[5] == ':') text.erase(0, 4);
    return text;
}

// The text a path is matched as: absolute, a link replaced by its target, canonical where it
// exists. Parts that don't exist yet are normalised after the existing part is made canonical,
// so a ".." can't walk a path that names nothing out of the directory it seems to stay in.
// Nothing when the link can't be read or the canonical form can't be made.
std::optional<std::string> checked_text(const fs::path& p, PathRules rules) {
    if (rules.windows) return without_verbatim_disk(lexically_normal(p.string(), rules));
    std::error_code ec;
    fs::path q = p.is_absolute() ? p : fs::absolute(p, ec);
    if (ec) return std::nullopt;
    // A whole chain of links is followed: a link to a link that names nothing yet would
    // otherwise be judged by where the second link lies, and a write through it lands at the
    // end of the chain.
    for (int hops = 0; fs::is_symlink(fs::symlink_status(q, ec)); ++hops) {
        if (hops == kMaxLinkHops) return std::nullopt;
        fs::path target = fs::read_symlink(q, ec);
        if (ec) return std::nullopt;
        q = target.is_absolute() ? target : q.parent_path() / target;
    }
    q = fs::exists(q, ec) ? fs::canonical(q, ec) : fs::weakly_canonical(q, ec);
    if (ec) return std::nullopt;
    return lexically_normal(q.string(), rules);
}

bool any_matches(const std::vector<Glob>& set, const std::string& text) {
    return std::ranges::any_of(set, [&](const Glob& g) { return g.matches(text); });
}

std::vector<std::string> texts(const std::vector<Glob>& set) {
    std::vector<std::string> out;
    for (const Glob& g : set) out.push_back(g.text());
    return out;
}

}  // namespace

std::expected<PathScope, std::string> PathScope::compile(const std::vector<std::string>& allow,
                                                         const std::vector<std::string>& deny,
                                                         const VariableResolver& vars,
                                                         PathRules rules) {
    PathScope scope;
    scope.rules_ = rules;
    if (auto r = enter_all(scope.allow_, allow, vars, rules); !r) return std::unexpected(r.error());
    if (auto r = enter_all(scope.deny_, deny, vars, rules); !r) return std::unexpected(r.error());
    return scope;
}

void PathScope::allow_path(const fs::path& p, bool recursive) {
    std::optional<std::string> text = checked_text(p, rules_);
    if (!text) return;
    std::string exact = escaped_path(*text, rules_);
    (void)enter(allow_, exact, rules_);
    if (recursive) (void)enter(allow_, exact + preferred_separator(rules_) + "**", rules_);
}

bool PathScope::is_allowed(const fs::path& p) const {
    std::optional<std::string> text = checked_text(p, rules_);
    return text && !any_matches(deny_, *text) && any_matches(allow_, *text);
}

bool PathScope::is_forbidden(const fs::path& p) const {
    std::optional<std::string> text = checked_text(p, rules_);
    return text && any_matches(deny_, *text);
}

std::vector<std::string> PathScope::allow_patterns() const {
    return texts(allow_);
}
std::vector<std::string> PathScope::deny_patterns() const {
    return texts(deny_);
}

}  // namespace scope
