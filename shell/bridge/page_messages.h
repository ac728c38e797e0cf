#pragma once
// The JavaScript the platform evaluates in the page to hand it a host-to-page message. The
// page's bridge script defines both entry points.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace shell {

// window.__HOST_BRIDGE__.__deliver(id, payload): a channel message or its end marker.
std::string channel_message_script(std::uint32_t callback_id,
                                   const nlohmann::ordered_json& payload);
// window.__HOST_BRIDGE__.__event(name, payload): a host event for the page's listeners.
std::string event_script(const std::string& event, const nlohmann::json& payload);

}  // namespace shell
