/*
 * Serves the single "close" command. It reads a u32 "rid", asks the host's resource table, taken
 * at init, to close it, and resolves with null or rejects.
 */
#include "shell/services/resources/resources_service.h"

#include "shell/bridge/args.h"
#include "shell/bridge/host.h"

namespace services {

void ResourcesService::init(shell::Host& host, const nlohmann::json&) {
    table_ = host.resources;
}

bool ResourcesService::handle(const std::string& command, shell::InvokeRequest& request,
                              shell::Responder responder, const shell::CallContext&) {
    if (command != "close") return false;
    auto rid = shell::u32_arg(request, "close", "rid");
    if (!rid) {
        responder.reject(rid.error());
        return true;
    }
    // Before init table_ is null, so every close is rejected as invalid.
    if (table_ && table_->close(*rid))
        responder.resolve(nullptr);
    else
        responder.reject("resource id " + std::to_string(*rid) + " is invalid");
    return true;
}

}  // namespace services
