/*
 * Handles "event" commands, each of which needs a string "event" argument. emit and emit_to pass
 * the event and an optional payload to the page sink captured at init, then resolve null. listen
 * and unlisten add or remove a numeric id in the shared listener registry. A missing or ill-typed
 * argument rejects the request.
 */
#include "shell/services/event/event_service.h"

#include "shell/bridge/args.h"
#include "shell/bridge/host.h"

namespace services {

void EventService::init(shell::Host& host, const nlohmann::json&) {
    page_ = host.page;
}

bool EventService::handle(const std::string& command, shell::InvokeRequest& request,
                          shell::Responder responder, const shell::CallContext&) {
    if (command != "listen" && command != "unlisten" && command != "emit" && command != "emit_to")
        return false;
    auto event = shell::string_arg(request, command, "event");
    if (!event) {
        responder.reject(event.error());
        return true;
    }
    if (command == "emit" || command == "emit_to") {
        nlohmann::json payload;
        // Without a payload, a null JSON value is emitted.
        if (auto value = shell::arg_value(request, command, "payload")) payload = **value;
        // With no page sink, emit still resolves null, but the event goes nowhere.
        if (page_) page_->emit_event(*event, payload);
        responder.resolve(nullptr);
        return true;
    }
    // listen reads its id from "handler" and unlisten from "eventId", both as unsigned 32-bit
    // values.
    auto id = shell::u32_arg(request, command, command == "listen" ? "handler" : "eventId");
    if (!id) {
        responder.reject(id.error());
        return true;
    }
    if (command == "listen") {
        listeners_.add(*event, *id);
        responder.resolve(*id);
    } else {
        listeners_.remove(*event, *id);
        responder.resolve(nullptr);
    }
    return true;
}

}  // namespace services
