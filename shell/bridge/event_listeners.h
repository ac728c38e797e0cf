#pragma once
// Which host events the page listens to, so the host sends only those. Filled by the "event"
// service; safe from any thread.
#include <cstdint>
#include <map>
#include <mutex>
#include <set>
#include <string>

#include "shell/bridge/page_sink.h"

namespace shell {

class EventListeners {
  public:
    void add(const std::string& event, std::uint32_t handler);
    void remove(const std::string& event, std::uint32_t handler);
    bool listening(const std::string& event) const;
    // A page that loads again starts with no listeners: call this when the page navigates.
    void clear();

  private:
    mutable std::mutex mutex_;
    std::map<std::string, std::set<std::uint32_t>> handlers_;
};

// Wraps the platform's sink: channel messages pass, events only when the page listens.
class ListeningPageSink final : public PageSink {
  public:
    ListeningPageSink(PageSink& inner, const EventListeners& listeners)
        : inner_(inner), listeners_(listeners) {}
    void channel_message(std::uint32_t callback_id,
                         const nlohmann::ordered_json& payload) override {
        inner_.channel_message(callback_id, payload);
    }
    void emit_event(const std::string& event, const nlohmann::json& payload) override {
        if (listeners_.listening(event)) inner_.emit_event(event, payload);
    }

  private:
    PageSink& inner_;
    const EventListeners& listeners_;
};

}  // namespace shell
