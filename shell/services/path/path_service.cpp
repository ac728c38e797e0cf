/*
 * Answers the path commands at once. Each command reads its arguments through CommandArgs and
 * computes a JSON value or an error text; handle then resolves or rejects the responder. Directory
 * lookups use platform::Dirs, from the constructor or, when that is null, from the host at init.
 * Everything else is lexical work from path_text, except resolve, which may start from the
 * directory given by the cwd_ callback.
 */
#include "shell/services/path/path_service.h"

#include <expected>

#include "shell/bridge/host.h"
#include "shell/services/path/base_directories.h"
#include "shell/services/path/command_args.h"
#include "shell/services/path/path_text.h"

namespace services {
using nlohmann::json;
using Result = std::expected<json, std::string>;

PathService::PathService(const platform::Dirs* dirs, CurrentDir cwd)
    : dirs_(dirs), cwd_(std::move(cwd)) {
    // By default the process's current directory is read again on every resolve.
    if (!cwd_) cwd_ = [] { return std::filesystem::current_path(); };
}

void PathService::init(shell::Host& host, const json&) {
    if (!dirs_) dirs_ = host.dirs;
}

namespace {

// Both arguments are validated before the lookup, so a bad "path" fails ahead of "unknown path".
// For example, directory n with path "notes/a.txt" joins n's folder and "notes/a.txt"; an absent
// or empty path gives the folder itself.
Result resolve_directory(const CommandArgs& args, const platform::Dirs* dirs) {
    auto n = args.integer("directory");
    if (!n) return std::unexpected(n.error());
    auto sub = args.optional_path("path");
    if (!sub) return std::unexpected(sub.error());
    auto which = path::base_directory_from_number(*n);
    auto dir = which && dirs ? dirs->resolve(*which) : std::nullopt;
    if (!dir) return std::unexpected(std::string("unknown path"));
    if (!*sub || (*sub)->empty()) return dir->string();
    return path::join({dir->string(), **sub});
}

Result resolve(const CommandArgs& args, const PathService::CurrentDir& cwd) {
    auto parts = args.paths("paths");
    if (!parts) return std::unexpected(parts.error());
    // From the last element back to the first absolute one; the working directory when none is.
    std::vector<std::string> used;
    bool rooted = false;
    // For ["a", "/b", "", "c"], "c" is taken, "" is skipped, and "/b" is taken and stops the walk,
    // giving "/b/c"; "a" is never used.
    for (auto it = parts->rbegin(); it != parts->rend() && !rooted; ++it) {
        if (it->empty()) continue;
        used.insert(used.begin(), *it);
        rooted = path::is_absolute(*it);
    }
    // For ["a", "b"] with the working directory "/w", the result is "/w/a/b".
    if (!rooted) used.insert(used.begin(), cwd().string());
    return path::join(used);
}

// Reads the NUL-checked "path" argument and hands it to op; a bad argument skips op.
Result with_path(const CommandArgs& args, const auto& op) {
    auto p = args.path("path");
    if (!p) return std::unexpected(p.error());
    return op(*p);
}

Result basename(const CommandArgs& args) {
    auto p = args.path("path");
    if (!p) return std::unexpected(p.error());
    auto ext = args.optional_string("ext");
    if (!ext) return std::unexpected(ext.error());
    std::string base = path::basename(*p);
    // Basename "report.txt" with ext ".txt" gives "report". A basename equal to the ext, such as
    // ".txt", is kept whole because it must be strictly longer.
    if (*ext && !(*ext)->empty() && base.size() > (*ext)->size() && base.ends_with(**ext))
        base.resize(base.size() - (*ext)->size());
    return base;
}

}  // namespace

bool PathService::handle(const std::string& command, shell::InvokeRequest& request,
                         shell::Responder responder, const shell::CallContext&) {
    CommandArgs args(command, request);
    Result result;
    if (command == "resolve_directory") {
        result = resolve_directory(args, dirs_);
    } else if (command == "join") {
        auto parts = args.paths("paths");
        result = parts ? Result(path::join(*parts)) : std::unexpected(parts.error());
    } else if (command == "resolve") {
        result = resolve(args, cwd_);
    } else if (command == "normalize") {
        result = with_path(args, [](const std::string& p) { return json(path::normalize(p)); });
    } else if (command == "dirname") {
        result = with_path(args, [](const std::string& p) { return json(path::dirname(p)); });
    } else if (command == "extname") {
        result = with_path(args, [](const std::string& p) -> Result {
            auto ext = path::extname(p);
            // An empty extension is rejected as an error, not returned as "".
            if (ext.empty()) return std::unexpected(std::string("path has no extension"));
            return ext;
        });
    } else if (command == "basename") {
        result = basename(args);
    } else if (command == "is_absolute") {
        result = with_path(args, [](const std::string& p) { return json(path::is_absolute(p)); });
    } else {
        // Other commands are left for other services.
        return false;
    }
    if (result)
        responder.resolve(*result);
    else
        responder.reject(result.error());
    return true;
}

}  // namespace services
