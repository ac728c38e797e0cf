#include "shell/bridge/channel.h"

#include <charconv>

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
    auto digits = text.substr(kChannelPrefix.size());
    if (digits.empty() || digits.size() > 10 ||
        digits.find_first_not_of("0123456789") != std::string_view::npos)
        return std::unexpected(kError);
    std::uint64_t id = 0;
    std::from_chars(digits.data(), digits.data() + digits.size(), id);
    if (id > 0xffffffffu) return std::unexpected(kError);
    return Channel(page, static_cast<std::uint32_t>(id));
}

void Channel::send(const nlohmann::json& message) {
    std::uint32_t index = next_->fetch_add(1);
    if (page_) page_->channel_message(id_, {{"index", index}, {"message", message}});
}

void Channel::end() {
    if (page_) page_->channel_message(id_, {{"index", next_->load()}, {"end", true}});
}

}  // namespace shell
