#pragma once
// One-shot answer channel of a call. The sink is supplied by the transport and must be safe to
// call from any thread (the Linux platform hops to the main loop itself).
#include <atomic>
#include <functional>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/bridge/invoke_request.h"

namespace shell {

struct Answer {
    bool ok = true;
    std::string content_type;  // "application/json" or "application/octet-stream"
    Bytes body;
};

class Responder {
  public:
    using Sink = std::function<void(Answer)>;

    Responder() = default;
    explicit Responder(Sink sink);
    // unanswered runs when the last copy goes away without settling (a call dropped for a wrong
    // bridge key, or a service that lost it); it may run on any thread.
    Responder(Sink sink, std::function<void()> unanswered);

    // Each of these settles the call; only the first one counts.
    void resolve(const nlohmann::json& value);
    void resolve_bytes(Bytes bytes);
    // A JSON answer whose objects keep their members in insertion order.
    void resolve_ordered(const nlohmann::ordered_json& value) {
        auto text = value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        settle({true, "application/json", Bytes(text.begin(), text.end())});
    }
    void reject(std::string_view message);  // sent as a JSON string
    void reject_json(const nlohmann::json& value);

    bool answered() const;
    explicit operator bool() const { return static_cast<bool>(state_); }

  private:
    struct State {
        Sink sink;
        std::function<void()> unanswered;
        std::atomic<bool> done{false};
        ~State() {
            if (!done.load() && unanswered) unanswered();
        }
    };
    void settle(Answer answer);
    std::shared_ptr<State> state_;  // copies share the one-shot state
};

}  // namespace shell
