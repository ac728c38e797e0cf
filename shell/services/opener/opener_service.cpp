/*
 * Handles the opener's three commands. Each one reads its target and optional "with" argument at
 * once, then does the check and the platform call on workers, answering through the responder it
 * captured by value. Paths are checked against the command scopes of the call's grants plus the
 * cached global "opener" scope. URLs are checked only against that scope's link globs. Until init
 * has run, host_ is null, so no access table is consulted; with empty scopes every path and link
 * is then refused.
 */
#include "shell/services/opener/opener_service.h"

#include <sys/stat.h>

#include <cerrno>
#include <expected>
#include <optional>
#include <system_error>

#include "shell/bridge/host.h"
#include "shell/services/fs/on_workers.h"
#include "shell/services/opener/link_handling.h"
#include "shell/services/opener/opener_scope.h"
#include "shell/services/path/command_args.h"
#include "shell/services/path/path_text.h"

namespace services {
using nlohmann::json;
using Cached = std::expected<OpenerScope, std::string>;

OpenerService::OpenerService(std::shared_ptr<platform::Opener> opener, bool link_handling,
                             const platform::Dirs* dirs)
    : opener_(std::move(opener)), link_handling_(link_handling), dirs_(dirs) {}

// The host is kept by pointer and read by every later call. Directories given to the constructor
// take precedence over the host's.
void OpenerService::init(shell::Host& host, const json&) {
    host_ = &host;
    if (!dirs_) dirs_ = host.dirs;
}

// The link script reaches pages only when link handling was switched on at construction.
std::vector<std::string> OpenerService::page_scripts() const {
    if (!link_handling_) return {};
    return {link_handling_script()};
}

namespace {

// For example, what "path", target "/tmp/a.txt" and with "viewer" give "Not allowed to open path
// /tmp/a.txt with viewer".
std::string refusal(const std::string& what, const std::string& target,
                    const std::optional<std::string>& with, const std::string& verb = "open") {
    std::string text = "Not allowed to " + verb + " " + what + " " + target;
    if (with) text += " with " + *with;
    return text;
}

// With no access table the result is an empty OpenerScope, which allows no link and adds no paths.
// Otherwise it is the table's cached reading of the global "opener" scope: either the OpenerScope
// or the parse error.
std::shared_ptr<const Cached> global_scope(const declaration::AccessTable* access) {
    if (!access) return std::make_shared<const Cached>(OpenerScope{});
    return access->cached_global_scope<Cached>(
        "opener", [](const declaration::Scope& s) { return read_opener_scope(s); });
}

// Success resolves with null; failure rejects with the platform's error text.
void answer(shell::Responder& responder, const std::expected<void, std::string>& result) {
    if (result)
        responder.resolve(nullptr);
    else
        responder.reject(result.error());
}

// Allowed by the command scopes of `grants` followed by the global scope "opener".
std::expected<bool, std::string> path_allowed(const declaration::AccessTable* access,
                                              const std::vector<declaration::CommandGrant>& grants,
                                              const platform::Dirs* dirs,
                                              const std::vector<std::string>& paths) {
    // Command-scope entries come first, and the global entries are appended to them, so both
    // contribute allow and forbid patterns.
    ScopeEntries entries;
    if (access) {
        auto command = read_scope(access->command_scope_for(grants));
        if (!command) return std::unexpected(command.error());
        entries = std::move(*command);
    }
    auto global = global_scope(access);
    if (!*global) return std::unexpected(global->error());
    entries.append((*global)->entries);
    // Without directories, or without any allow pattern, the answer is false before anything is
    // compiled.
    if (!dirs || entries.allow_paths.empty()) return false;
    auto compiled = compile_path_scope(entries, *dirs);
    if (!compiled) return std::unexpected(compiled.error());
    // Every listed path must be allowed and none forbidden; one failure refuses the whole request.
    for (const auto& p : paths)
        if (!compiled->is_allowed(p) || compiled->is_forbidden(p)) return false;
    return true;
}

// Revealing shows what opening would: it is confined by the scopes of `open_path`'s grants.
std::vector<declaration::CommandGrant> open_path_grants(const declaration::AccessTable* access) {
    // No table, or no grant for open_path, gives an empty grant list.
    if (!access) return {};
    const auto& allowed = access->grants().allowed;
    auto it = allowed.find("plugin:opener|open_path");
    return it == allowed.end() ? std::vector<declaration::CommandGrant>{} : it->second;
}

// The item must be there, in a folder: so a file's name with more after it ("a.txt/x") never
// hands that file to its application instead.
std::expected<void, std::string> revealable(const std::string& item, const std::string& sent) {
    // lstat does not follow a final symlink, so a link that exists counts even when its target is
    // missing. For a missing item the error reads "failed to reveal path: <sent> with error:
    // <system message>".
    struct stat st {};
    if (::lstat(item.c_str(), &st) != 0)
        return std::unexpected("failed to reveal path: " + sent +
                               " with error: " + std::system_category().message(errno));
    return {};
}

}  // namespace

bool OpenerService::handle(const std::string& command, shell::InvokeRequest& request,
                           shell::Responder responder, const shell::CallContext& ctx) {
    // Returning false tells the caller this service does not take the command.
    if (command != "open_path" && command != "open_url" && command != "reveal_item_in_dir")
        return false;
    CommandArgs args(command, request);
    // open_url reads "url" as a plain string; the two path commands read "path", which is refused
    // if it holds a NUL.
    auto target = command == "open_url" ? args.string("url") : args.path("path");
    auto with = args.optional_string("with");
    // Argument errors are answered at once, and true still reports the command as handled.
    if (!target || !with) {
        responder.reject(!target ? target.error() : with.error());
        return true;
    }
    const declaration::AccessTable* access = host_ ? host_->access : nullptr;

    if (command == "open_path") {
        // The grants and the argument values are copied into the lambda because it runs after this
        // call has returned.
        on_workers(host_, [=, this, grants = ctx.grants, p = *target, with = *with]() mutable {
            auto allowed = path_allowed(access, grants, dirs_, {p});
            if (!allowed) return responder.reject(allowed.error());
            // No stored scope names a program, so a call that asks for one is never let through.
            if (!*allowed || with) return responder.reject(refusal("path", p, with));
            answer(responder, opener_->open_path(p));
        });
    } else if (command == "open_url") {
        on_workers(host_, [=, this, url = *target, with = *with]() mutable {
            auto global = global_scope(access);
            if (!*global) return responder.reject(global->error());
            if (with || !(*global)->link_allowed(url))
                return responder.reject(refusal("url", url, with));
            answer(responder, opener_->open_url(url));
        });
    } else {
        // Shows the item in the folder that holds it; the item itself is never opened. Both are
        // handed out (the folder is opened when no file manager shows the item), so both must
        // lie inside the scope.
        on_workers(host_, [=, this, sent = *target]() mutable {
            // Normalising first makes the folder the lexical parent: "a/b/../c" becomes "a/c",
            // whose folder is "a".
            const std::string p = path::normalize(sent);
            auto allowed =
                path_allowed(access, open_path_grants(access), dirs_, {p, path::dirname(p)});
            if (!allowed) return responder.reject(allowed.error());
            if (!*allowed) return responder.reject(refusal("path", sent, std::nullopt, "reveal"));
            // Existence is checked only after the scope check, so a refused path reveals nothing
            // about whether it exists.
            if (auto there = revealable(p, sent); !there) return responder.reject(there.error());
            answer(responder, opener_->reveal(p));
        });
    }
    return true;
}

}  // namespace services
