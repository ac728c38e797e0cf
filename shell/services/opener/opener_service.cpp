#include "shell/services/opener/opener_service.h"

#include <expected>
#include <optional>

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

void OpenerService::init(shell::Host& host, const json&) {
    host_ = &host;
    if (!dirs_) dirs_ = host.dirs;
}

std::vector<std::string> OpenerService::page_scripts() const {
    if (!link_handling_) return {};
    return {link_handling_script()};
}

namespace {

std::string refusal(const std::string& what, const std::string& target,
                    const std::optional<std::string>& with) {
    std::string text = "Not allowed to open " + what + " " + target;
    if (with) text += " with " + *with;
    return text;
}

std::shared_ptr<const Cached> global_scope(const declaration::AccessTable* access) {
    if (!access) return std::make_shared<const Cached>(OpenerScope{});
    return access->cached_global_scope<Cached>(
        "opener", [](const declaration::Scope& s) { return read_opener_scope(s); });
}

void answer(shell::Responder& responder, const std::expected<void, std::string>& result) {
    if (result)
        responder.resolve(nullptr);
    else
        responder.reject(result.error());
}

// Allowed by the call's command scopes followed by the global scope "opener".
std::expected<bool, std::string> path_allowed(const declaration::AccessTable* access,
                                              const std::vector<declaration::CommandGrant>& grants,
                                              const platform::Dirs* dirs, const std::string& p) {
    ScopeEntries entries;
    if (access) {
        auto command = read_scope(access->command_scope_for(grants));
        if (!command) return std::unexpected(command.error());
        entries = std::move(*command);
    }
    auto global = global_scope(access);
    if (!*global) return std::unexpected(global->error());
    entries.append((*global)->entries);
    if (!dirs || entries.allow_paths.empty()) return false;
    auto compiled = compile_path_scope(entries, *dirs);
    if (!compiled) return std::unexpected(compiled.error());
    return compiled->is_allowed(p) && !compiled->is_forbidden(p);
}

}  // namespace

bool OpenerService::handle(const std::string& command, shell::InvokeRequest& request,
                           shell::Responder responder, const shell::CallContext& ctx) {
    if (command != "open_path" && command != "open_url" && command != "reveal_item_in_dir")
        return false;
    CommandArgs args(command, request);
    auto target = args.string(command == "open_url" ? "url" : "path");
    auto with = args.optional_string("with");
    if (!target || !with) {
        responder.reject(!target ? target.error() : with.error());
        return true;
    }
    const declaration::AccessTable* access = host_ ? host_->access : nullptr;

    if (command == "open_path") {
        on_workers(host_, [=, this, grants = ctx.grants, p = *target, with = *with]() mutable {
            auto allowed = path_allowed(access, grants, dirs_, p);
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
        // Shows the folder that holds the item; the item itself is never opened.
        on_workers(host_, [=, this, p = *target]() mutable {
            answer(responder, opener_->open_path(path::dirname(p)));
        });
    }
    return true;
}

}  // namespace services
