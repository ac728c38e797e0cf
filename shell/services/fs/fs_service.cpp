/*
 * Handles "mkdir", "remove" and "write_file". Arguments are read and checked on the calling
 * thread, then the scope check and the file operation run through on_workers. init must run before
 * handle because the scope and the directories come from it; until then these commands are
 * rejected. Dropped-file events widen the service's own scope, which later checks include. Each
 * call settles its responder once, resolving with null or rejecting with the error text.
 */
#include "shell/services/fs/fs_service.h"

#include <stdexcept>

#include "declaration/percent_decode.h"
#include "shell/bridge/host.h"
#include "shell/bridge/text.h"
#include "shell/services/fs/file_ops.h"
#include "shell/services/fs/fs_options.h"
#include "shell/services/fs/invoke_body.h"
#include "shell/services/fs/on_workers.h"
#include "shell/services/fs/path_argument.h"
#include "shell/services/path/command_args.h"

namespace services {
using nlohmann::json;
namespace stdfs = std::filesystem;

FsService::FsService(const platform::Dirs* dirs) : dirs_(dirs) {}

void FsService::init(shell::Host& host, const json&) {
    host_ = &host;
    // Directories given to the constructor take precedence over the host's.
    if (!dirs_) dirs_ = host.dirs;
    if (!dirs_) throw std::runtime_error("the file-system service needs the user's directories");
    scope_ = std::make_unique<FsScope>(*dirs_);
}

void FsService::on_event(const shell::RunEvent& event) {
    // Drops that arrive before init are ignored.
    if (event.kind != shell::RunEvent::Kind::FilesDropped || !scope_) return;
    for (const auto& p : event.paths) scope_->allow_dropped(p);
}

namespace {

struct PathCall {
    stdfs::path path;
    PathOptions options;
};

std::expected<PathCall, std::string> read_path_call(const std::string& command,
                                                    const shell::InvokeRequest& request,
                                                    const platform::Dirs& dirs) {
    CommandArgs args(command, request);
    auto text = args.string("path");
    if (!text) return std::unexpected(text.error());
    auto raw = args.object("options");
    if (!raw) return std::unexpected(raw.error());
    auto options =
        read_path_options(*raw, [&](std::string why) { return args.error("options", why); });
    if (!options) return std::unexpected(options.error());
    auto p = resolve_path_argument(*text, options->base_dir, dirs);
    if (!p) return std::unexpected(p.error());
    return PathCall{std::move(*p), *options};
}

struct WriteCall {
    stdfs::path path;
    FileOptions options;
    shell::RawBytes data;
};

std::expected<WriteCall, std::string> read_write_call(shell::InvokeRequest& request,
                                                      const platform::Dirs& dirs) {
    // The path arrives percent-encoded in a header. Strict decoding refuses a malformed escape
    // instead of keeping it, and the decoded text must then be valid UTF-8.
    const std::string* header = request.header("path");
    if (!header) return std::unexpected(std::string("missing file path"));
    auto decoded = declaration::strict_percent_decode(*header);
    if (!decoded) return std::unexpected(std::string("path has a malformed percent escape"));
    const std::string text = std::move(*decoded);
    if (!shell::is_valid_utf8(text))
        return std::unexpected(std::string("path is not a valid UTF-8"));
    auto options = read_file_options(request.header("options"));
    if (!options) return std::unexpected(options.error());
    auto p = resolve_path_argument(text, options->base_dir, dirs);
    if (!p) return std::unexpected(p.error());
    // Moves the bytes out of the request, so the body is spent after this.
    auto data = take_body_bytes(request.body);
    if (!data) return std::unexpected(data.error());
    return WriteCall{std::move(*p), *options, std::move(*data)};
}

// Success resolves with null; failure rejects with the message.
void settle(shell::Responder& responder, const std::expected<void, std::string>& result) {
    if (result)
        responder.resolve(nullptr);
    else
        responder.reject(result.error());
}

}  // namespace

bool FsService::handle(const std::string& command, shell::InvokeRequest& request,
                       shell::Responder responder, const shell::CallContext& ctx) {
    // Returning false leaves any other command to other services.
    if (command != "mkdir" && command != "remove" && command != "write_file") return false;
    if (!scope_) {
        responder.reject("the file-system service is not initialised");
        return true;
    }
    const declaration::AccessTable* access = host_ ? host_->access : nullptr;
    // The scope is compiled when the work runs, and the resolved path is tested first. The check
    // is then handed on, so make_directory and write_file test the real location again after
    // opening the parent.
    auto scoped = [this, access, grants = ctx.grants](
                      const stdfs::path& p) -> std::expected<ScopeCheck, std::string> {
        auto check = scope_->for_call(access, grants);
        if (!check) return std::unexpected(check.error());
        if (!(*check)(p)) return std::unexpected("forbidden path: " + p.string());
        return check;
    };

    if (command == "write_file") {
        auto call = read_write_call(request, *dirs_);
        if (!call) {
            responder.reject(call.error());
            return true;
        }
        on_workers(host_, [responder, scoped, call = std::move(*call)]() mutable {
            auto check = scoped(call.path);
            if (!check) return responder.reject(check.error());
            settle(responder,
                   write_file(call.path, shell::view(call.data), call.options.write, *check));
        });
        return true;
    }

    auto call = read_path_call(command, request, *dirs_);
    if (!call) {
        responder.reject(call.error());
        return true;
    }
    on_workers(host_, [responder, scoped, command, call = std::move(*call)]() mutable {
        auto check = scoped(call.path);
        if (!check) return responder.reject(check.error());
        if (command == "mkdir")
            settle(responder,
                   make_directory(call.path, call.options.recursive, call.options.mode, *check));
        else
            settle(responder, remove_path(call.path, call.options.recursive));
    });
    return true;
}

}  // namespace services
