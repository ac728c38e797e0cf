#pragma once
// Host-to-page messages. Implementations must accept calls from any thread.
#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

namespace shell {

class PageSink {
  public:
    virtual ~PageSink() = default;
    // Delivers one channel message ({index, message} or {index, end: true}) to a page callback,
    // its members in the order they were written.
    virtual void channel_message(std::uint32_t callback_id,
                                 const nlohmann::ordered_json& payload) = 0;
    // Emits a host event to the page's listeners of that event name.
    virtual void emit_event(const std::string& event, const nlohmann::json& payload) = 0;
};

}  // namespace shell
