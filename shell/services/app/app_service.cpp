/*
 * Answers "app" commands at once. Listener commands resolve to null, "host_version" gives the
 * shell's own version, and "bundle_type" gives the fixed text "msi". Name, version and identifier
 * come from the host's declaration. Other commands return false without a response.
 */
#include "shell/services/app/app_service.h"

#include "declaration/declaration.h"
#include "shell/bridge/host.h"

namespace services {

void AppService::init(shell::Host& host, const nlohmann::json&) {
    // The host pointer stays null until init and is read only to reach the declaration.
    host_ = &host;
}

bool AppService::handle(const std::string& command, shell::InvokeRequest&,
                        shell::Responder responder, const shell::CallContext&) {
    if (command == "register_listener" || command == "remove_listener") {
        // Nothing in the program raises application events to listen to.
        responder.resolve(nullptr);
        return true;
    }
    if (command == "host_version") {
        responder.resolve(std::string(kShellVersion));
        return true;
    }
    if (command != "name" && command != "version" && command != "identifier" &&
        command != "bundle_type")
        return false;
    if (command == "bundle_type") {
        responder.resolve("msi");
        return true;
    }
    // Without init, or without a declaration on the host, the request is rejected rather than
    // resolved.
    const declaration::Declaration* decl = host_ ? host_->declaration : nullptr;
    if (!decl) {
        responder.reject("the application declaration is not available");
        return true;
    }
    if (command == "name")
        responder.resolve(decl->package.name);
    else if (command == "version")
        responder.resolve(decl->package.version.to_string());
    else
        responder.resolve(decl->config.identifier);
    return true;
}

}  // namespace services
