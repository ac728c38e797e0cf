#pragma once
// "event": the page's subscriptions to host events, and events the page emits itself.
#include "shell/bridge/event_listeners.h"
#include "shell/bridge/service.h"

namespace services {

class EventService final : public shell::Service {
  public:
    explicit EventService(shell::EventListeners& listeners) : listeners_(listeners) {}
    std::string name() const override { return "event"; }
    void init(shell::Host& host, const nlohmann::json& settings) override;
    // listen {event, handler} -> handler; unlisten {event, eventId} -> null;
    // emit {event, payload?} and emit_to {target, event, payload?} -> null, the event going
    // to the page's listeners.
    bool handle(const std::string& command, shell::InvokeRequest& request,
                shell::Responder responder, const shell::CallContext& ctx) override;

  private:
    shell::EventListeners& listeners_;
    shell::PageSink* page_ = nullptr;
};

}  // namespace services
