/*
 * Serves the updater's two page commands. init parses the settings once and must run before
 * handle, because both commands read host_. check runs the update check on a network worker; when
 * an update is found, it stores the update in the resource table as an OfferedUpdate and answers
 * with its rid. download_and_install takes that rid, downloads the package, verifies its minisign
 * signature against the configured key and hands it to the installer. Both commands move what the
 * worker needs into its lambda's captures.
 */
#include "shell/services/updater/updater_service.h"

#include <sodium.h>

#include <stdexcept>

#include "declaration/declaration.h"
#include "shell/bridge/args.h"
#include "shell/bridge/channel.h"
#include "shell/bridge/host.h"
#include "shell/services/updater/check.h"
#include "shell/services/updater/curl_http_client.h"
#include "shell/services/updater/install.h"
#include "shell/services/updater/minisign.h"
#include "shell/services/updater/package_kind.h"
#include "shell/services/updater/request_args.h"

namespace updater {
namespace {

// Reads the running program's path from the /proc link; on failure it returns the error_code's
// message.
std::expected<std::filesystem::path, std::string> proc_self_exe() {
    std::error_code ec;
    auto p = std::filesystem::read_symlink("/proc/self/exe", ec);
    if (ec) return std::unexpected(ec.message());
    return p;
}

// A worker must never let an exception escape: it would end the whole process.
template <class F>
void guarded(shell::Responder& responder, F&& f) {
    try {
        f();
    } catch (const std::exception& e) {
        responder.reject(e.what());
    }
}

// An unset optional becomes JSON null rather than a missing key.
nlohmann::json null_or(const std::optional<std::string>& s) {
    return s ? nlohmann::json(*s) : nlohmann::json(nullptr);
}

}  // namespace

UpdaterService::UpdaterService(UpdaterDeps deps) : deps_(std::move(deps)) {
    // Each dependency left empty gets its production default, so tests can replace only the ones
    // they need.
    if (!deps_.env) deps_.env = process_env;
    if (!deps_.http) deps_.http = std::make_shared<CurlHttpClient>(deps_.extra_ca_file, deps_.env);
    if (!deps_.launcher) deps_.launcher = std::make_shared<platform::SpawnLauncher>();
    if (!deps_.random) deps_.random = [](std::uint8_t* b, std::size_t n) { randombytes_buf(b, n); };
    if (!deps_.current_exe) deps_.current_exe = proc_self_exe;
    if (deps_.package_kind.empty()) deps_.package_kind = kPackageKind;
}

void UpdaterService::init(shell::Host& host, const nlohmann::json& settings) {
    host_ = &host;
    auto parsed = parse_settings(settings);
    // A settings error, such as a non-https endpoint without the insecure switch, aborts init with
    // the parser's text.
    if (!parsed) throw std::runtime_error(parsed.error());
    settings_ = std::move(*parsed);
}

bool UpdaterService::handle(const std::string& command, shell::InvokeRequest& request,
                            shell::Responder responder, const shell::CallContext&) {
    // Returning false leaves any other command to another handler; a request without a JSON body
    // is read as an empty object.
    if (command != "check" && command != "download_and_install") return false;
    const nlohmann::json* args = request.json();
    nlohmann::json empty = nlohmann::json::object();
    if (!args) args = &empty;
    if (command == "check")
        check(*args, std::move(responder));
    else
        download_and_install(*args, std::move(responder));
    return true;
}

void UpdaterService::check(const nlohmann::json& args, shell::Responder responder) {
    auto parsed = read_check_args(args, "check");
    if (!parsed) return responder.reject(parsed.error());
    const auto* decl = host_->declaration;
    CheckConfig config;
    config.settings = settings_;
    // Without a declaration, the current version and app name keep CheckConfig's defaults.
    if (decl) {
        config.current_version = decl->package.version;
        config.app_name = decl->package.name;
    }
    config.os = kTargetOs;
    config.arch = kTargetArch;
    config.package_kind = deps_.package_kind;
    config.program_args = host_->args;
    config.request = std::move(parsed->request);
    config.target = std::move(parsed->target);
    config.allow_downgrades = parsed->allow_downgrades;
    config.current_exe = deps_.current_exe;
    config.bounds = deps_.exchange_bounds;

    host_->runtime->spawn_network([config = std::move(config), http = deps_.http,
                                   resources = host_->resources, kept = kept_,
                                   responder]() mutable {
        guarded(responder, [&] {
            auto result = check_for_update(config, *http);
            if (!result) return responder.reject(result.error());
            // An error text rejects the call; an empty optional means there is nothing to offer,
            // and the call resolves null.
            if (!*result) return responder.resolve(nullptr);
            // The date is formatted before the update is kept, so a formatting failure registers
            // no resource.
            nlohmann::json date = nullptr;
            if (const auto& when = (*result)->date) {
                auto text = format_rfc3339(*when);
                if (!text) return responder.reject("Failed to format date");
                date = *text;
            }
            auto update = kept->keep(std::move(**result));
            nlohmann::ordered_json offer;
            // rid is given a placeholder first so that it stays the first key of the ordered
            // offer; the real id replaces it once the resource is added.
            offer["rid"] = 0;
            offer["currentVersion"] = update->current_version.to_string();
            offer["version"] = update->version.to_string();
            offer["date"] = date;
            offer["body"] = null_or(update->notes);
            offer["rawJson"] = update->raw_json;
            offer["rid"] = resources->add(std::make_shared<OfferedUpdate>(std::move(update)));
            responder.resolve_ordered(offer);
        });
    });
}

void UpdaterService::download_and_install(const nlohmann::json& args, shell::Responder responder) {
    static const std::string kCommand = "download_and_install";
    shell::InvokeRequest view;
    view.body = args;
    // The arguments are wrapped in an InvokeRequest so the shared argument readers can be used,
    // each producing a rejection text that names the command.
    auto rid = shell::u32_arg(view, kCommand, "rid");
    if (!rid) return responder.reject(rid.error());
    auto on_event = shell::arg_value(view, kCommand, "onEvent");
    if (!on_event) return responder.reject(on_event.error());
    auto channel = shell::Channel::from_arg(**on_event, host_->page);
    if (!channel)
        return responder.reject(shell::invalid_args("onEvent", kCommand, channel.error()));
    auto request = read_download_args(args, kCommand);
    if (!request) return responder.reject(request.error());
    auto offered = host_->resources->get_as<OfferedUpdate>(*rid);
    if (!offered) return responder.reject("resource id " + std::to_string(*rid) + " is invalid");

    // A copy: the offer stays usable for a later attempt whatever happens to this one.
    Update update = offered->update();
    // The check's headers and time limit hold unless the download names its own.
    RequestOptions options = update.request;
    // For each header the download gives, every existing entry that same_header_name matches is
    // removed before the new pair is added, so that name keeps only the download's value. The
    // proxy always comes from the check.
    for (auto& [name, value] : request->headers) {
        std::erase_if(options.headers,
                      [&](const auto& h) { return same_header_name(h.first, name); });
        options.headers.emplace_back(std::move(name), std::move(value));
    }
    if (request->timeout) options.timeout = request->timeout;

    InstallContext ctx;
    // The temporary base is read through the environment lookup here, on the calling thread.
    ctx.temp_base = temp_base_from_env(deps_.env);
    ctx.random = deps_.random;
    ctx.env = deps_.env;
    ctx.cleanup = host_->cleanup;
    ctx.exit_process = host_->exit_process;
    ctx.zip_limits = deps_.zip_limits;

    host_->runtime->spawn_network([update = std::move(update), options = std::move(options),
                                   ctx = std::move(ctx), http = deps_.http,
                                   launcher = deps_.launcher, bounds = deps_.exchange_bounds,
                                   limits = deps_.download_limits, channel = *channel,
                                   responder]() mutable {
        guarded(responder, [&] {
            auto package = download_package(
                update, options, *http,
                [&](const nlohmann::ordered_json& message) { channel.send(message); }, bounds,
                limits);
            // The steps run in order and any failure rejects and stops: the download (with
            // progress sent over the channel), the signature check of the downloaded bytes against
            // the configured pubkey, then the install. Bytes that fail the check never reach
            // install_package.
            if (!package) return responder.reject(package.error());
            if (auto ok =
                    verify_minisign(update.settings.pubkey, update.signature, package->bytes());
                !ok)
                return responder.reject(ok.error());
            // The raw pointer stays valid because the captured shared_ptr keeps the launcher alive
            // for as long as the worker lambda exists.
            ctx.launcher = launcher.get();
            if (auto ok = install_package(update, package->bytes(), ctx); !ok)
                return responder.reject(ok.error());
        });
    });
}

}  // namespace updater
