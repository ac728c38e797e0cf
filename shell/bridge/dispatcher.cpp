/*
 * Routes page calls. dispatch checks the bridge key, classifies the caller's origin and asks the
 * access object for grants. It then sends plugin calls to the named service and own commands to
 * the command handler. A mutex guards the service list for adding, lookup, init, events and page
 * scripts. Exceptions from services or the handler become rejections of that call.
 */
#include "shell/bridge/dispatcher.h"

#include <sodium.h>

#include <exception>
#include <iostream>

#include "declaration/declaration.h"
#include "shell/bridge/command_key.h"

namespace shell {

namespace {

bool same_key(std::string_view a, std::string_view b) {
    // sodium_memcmp compares in constant time but needs equal lengths, so the sizes are compared
    // first.
    return a.size() == b.size() && sodium_memcmp(a.data(), b.data(), a.size()) == 0;
}

// A service that throws must not take the main loop down with it; its call fails instead.
template <class F>
bool guarded(Responder& responder, F&& run) {
    try {
        // A thrown call counts as handled, so the caller does not also answer "not found".
        return run();
    } catch (const std::exception& e) {
        responder.reject(e.what());
    } catch (...) {
        responder.reject("command failed");
    }
    return true;
}

}  // namespace

Dispatcher::Dispatcher(Host& host, std::string bridge_key, OriginClassifier classify)
    : host_(host), key_(std::move(bridge_key)), classify_(std::move(classify)) {}

void Dispatcher::add_service(std::unique_ptr<Service> service) {
    std::lock_guard lock(services_mutex_);
    services_.push_back(std::move(service));
}

void Dispatcher::set_command_handler(CommandHandler handler) {
    handler_ = std::move(handler);
}

Service* Dispatcher::find_service(const std::string& name) const {
    std::lock_guard lock(services_mutex_);
    for (const auto& s : services_)
        if (s->name() == name) return s.get();
    return nullptr;
}

void Dispatcher::init_services() {
    std::lock_guard lock(services_mutex_);
    for (const auto& s : services_) {
        nlohmann::json settings;  // null unless the declaration has an entry for the service
        if (host_.declaration) {
            const auto& entries = host_.declaration->config.services;
            if (auto it = entries.find(s->name()); it != entries.end()) settings = it->second;
        }
        // Each service's init runs while the services lock is held.
        s->init(host_, settings);
    }
}

bool Dispatcher::accepts_key(std::string_view key) const {
    return same_key(key, key_);
}

void report_dropped_call(std::string_view cmd) {
    // The key as JSON text keeps the report on one line whatever the page put in it.
    std::cerr << "bridge: dropped call of "
              << nlohmann::json(std::string(cmd))
                     .dump(-1, ' ', false, nlohmann::json::error_handler_t::replace)
              << " with a wrong bridge key\n";
}

void Dispatcher::dispatch(InvokeRequest request, Responder responder) {
    // Nothing about a call with a wrong key is looked at, and it gets no answer at all.
    if (!accepts_key(request.key)) {
        report_dropped_call(request.cmd);
        return;
    }
    declaration::CallerOrigin origin = classify_
                                           ? classify_(request.origin_url)
                                           : declaration::CallerOrigin{false, request.origin_url};

    // Stays empty when there is no access object.
    std::optional<std::vector<declaration::CommandGrant>> grants;
    if (host_.access)
        grants =
            host_.access->admit(request.cmd, request.window_label, request.webview_label, origin);

    const CommandKey key = parse_command_key(request.cmd);
    // Plugin keys always need a grant; own commands need one only when access reports
    // own_command_check(), so with no access an own command goes straight to the handler.
    const bool needs_grant = key.plugin || (host_.access && host_.access->own_command_check());
    // The channel fetch key passes without a grant.
    if (needs_grant && !grants && request.cmd != kChannelFetchKey) {
        responder.reject("Command " + request.cmd + " not allowed by ACL");
        return;
    }

    if (key.plugin) {
        Service* service = find_service(std::string(key.service));
        if (!service) {
            responder.reject("plugin " + std::string(key.service) + " not found");
            return;
        }
        CallContext ctx;
        if (grants) ctx.grants = std::move(*grants);
        const std::string command(key.command);
        bool handled =
            guarded(responder, [&] { return service->handle(command, request, responder, ctx); });
        // e.g. "plugin:fs|nope" on a service that does not know "nope" gets "Command nope not
        // found".
        if (!handled) responder.reject("Command " + command + " not found");
        return;
    }

    // Without a handler every own command is answered as not found.
    bool handled = handler_ && guarded(responder, [&] { return handler_(request, responder); });
    if (!handled) responder.reject("Command " + request.cmd + " not found");
}

void Dispatcher::emit(const RunEvent& event) {
    std::lock_guard lock(services_mutex_);
    // Each service's on_event runs in the order services were added, under the lock.
    for (const auto& s : services_) s->on_event(event);
}

std::vector<std::string> Dispatcher::page_scripts() const {
    std::lock_guard lock(services_mutex_);
    std::vector<std::string> out;
    for (const auto& s : services_)
        for (auto& script : s->page_scripts()) out.push_back(std::move(script));
    return out;
}

}  // namespace shell
