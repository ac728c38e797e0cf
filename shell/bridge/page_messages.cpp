#include "shell/bridge/page_messages.h"

namespace shell {

namespace {
// JSON text is a JavaScript expression; bytes that are not UTF-8 become U+FFFD rather than
// breaking the script.
template <class Json>
std::string js_value(const Json& v) {
    return v.dump(-1, ' ', false, Json::error_handler_t::replace);
}
}  // namespace

std::string channel_message_script(std::uint32_t callback_id,
                                   const nlohmann::ordered_json& payload) {
    return "window.__HOST_BRIDGE__.__deliver(" + std::to_string(callback_id) + ", " +
           js_value(payload) + ")";
}

std::string event_script(const std::string& event, const nlohmann::json& payload) {
    return "window.__HOST_BRIDGE__.__event(" + js_value(nlohmann::json(event)) + ", " +
           js_value(payload) + ")";
}

}  // namespace shell
