/*
 * Sends numbered messages to one page callback through the PageSink. Copies of a Channel share one
 * counter through the shared_ptr, so indices keep rising across copies. from_arg reads the id from
 * the page's "__CHANNEL__:<id>" argument.
 */
#include "shell/bridge/channel.h"

#include "shell/bridge/text.h"

namespace shell {

namespace {
constexpr std::string_view kChannelPrefix = "__CHANNEL__:";
}

Channel::Channel(PageSink* page, std::uint32_t callback_id)
    : page_(page), id_(callback_id), next_(std::make_shared<std::atomic<std::uint32_t>>(0)) {}

std::expected<Channel, std::string> Channel::from_arg(const nlohmann::json& arg, PageSink* page) {
    static const std::string kError =
        "invalid channel value, expected \"__CHANNEL__:<callback id>\"";
    if (!arg.is_string()) return std::unexpected(kError);
    std::string_view text = arg.get_ref<const std::string&>();
    if (!text.starts_with(kChannelPrefix)) return std::unexpected(kError);
    // The text after the prefix must read as a 32-bit number; otherwise the call gets the same
    // fixed error.
    auto id = parse_u32(text.substr(kChannelPrefix.size()));
    if (!id) return std::unexpected(kError);
    return Channel(page, *id);
}

void Channel::send(const nlohmann::ordered_json& message) {
    // fetch_add returns the old count, so the first message is index 0, and concurrent senders get
    // distinct indices.
    std::uint32_t index = next_->fetch_add(1);
    // Without a page the index is still used up but nothing is sent.
    if (page_) page_->channel_message(id_, {{"index", index}, {"message", message}});
}

void Channel::end() {
    // The end message carries the count sent so far: after three sends, index 3.
    if (page_) page_->channel_message(id_, {{"index", next_->load()}, {"end", true}});
}

}  // namespace shell
