/*
 * Settles a call once through the shared State. Every resolve and reject variant encodes its
 * answer and goes through settle, whose atomic exchange lets only the first call, from any copy on
 * any thread, reach the sink.
 */
#include "shell/bridge/responder.h"

namespace shell {

Responder::Responder(Sink sink) : state_(std::make_shared<State>()) {
    state_->sink = std::move(sink);
}

Responder::Responder(Sink sink, std::function<void()> unanswered) : Responder(std::move(sink)) {
    state_->unanswered = std::move(unanswered);
}

void Responder::settle(Answer answer) {
    // A default-constructed responder has no state and settles nothing; exchange(true) returns the
    // old flag, so any later settle sees true and returns.
    if (!state_ || state_->done.exchange(true)) return;
    if (state_->sink) state_->sink(std::move(answer));
}

static Bytes to_bytes(const std::string& s) {
    return Bytes(s.begin(), s.end());
}

void Responder::resolve(const nlohmann::json& value) {
    settle({true, "application/json", to_bytes(value.dump())});
}

void Responder::resolve_bytes(Bytes bytes) {
    settle({true, "application/octet-stream", std::move(bytes)});
}

void Responder::reject(std::string_view message) {
    reject_json(nlohmann::json(std::string(message)));
}

void Responder::reject_json(const nlohmann::json& value) {
    // The replace handler turns invalid UTF-8 inside strings into U+FFFD instead of letting dump
    // throw, so a rejection still gets sent.
    settle({false, "application/json",
            to_bytes(value.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace))});
}

bool Responder::answered() const {
    return state_ && state_->done.load();
}

}  // namespace shell
