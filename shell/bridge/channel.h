#pragma once
// The host end of a page Channel: ordered messages to one lasting page callback.
#include <atomic>
#include <cstdint>
#include <expected>
#include <memory>
#include <nlohmann/json.hpp>
#include <string>

#include "shell/bridge/page_sink.h"

namespace shell {

class Channel {
  public:
    Channel(PageSink* page, std::uint32_t callback_id);
    // Parses a channel argument, which the page sends as "__CHANNEL__:<id>".
    static std::expected<Channel, std::string> from_arg(const nlohmann::json& arg, PageSink* page);

    std::uint32_t id() const { return id_; }
    // As {index, message}; the message keeps the order of its members.
    void send(const nlohmann::ordered_json& message);
    void end();  // {index: count, end: true}

  private:
    PageSink* page_;
    std::uint32_t id_;
    std::shared_ptr<std::atomic<std::uint32_t>> next_;
};

}  // namespace shell
