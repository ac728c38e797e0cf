/*
 * Checks that Channel::from_arg accepts only a "__CHANNEL__:<id>" string with a 32-bit id, and
 * that a channel and its copies number their messages from one shared counter. Every message and
 * the final end marker go to the PageSink under the channel's id.
 */
#include "shell/bridge/channel.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

// Records every channel message in the order it arrives, and ignores events.
struct RecordingSink : PageSink {
    std::vector<std::pair<std::uint32_t, nlohmann::json>> messages;
    void channel_message(std::uint32_t id, const nlohmann::ordered_json& payload) override {
        messages.emplace_back(id, payload);
    }
    void emit_event(const std::string&, const nlohmann::json&) override {}
};

TEST(Channel, AcceptsOnlyTheChannelForm) {
    RecordingSink sink;
    // The largest 32-bit id is accepted; the first case below, one above it, is refused.
    auto ok = Channel::from_arg("__CHANNEL__:4294967295", &sink);
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->id(), 4294967295u);
    // Each is refused with the same text: an id that overflows, is empty, is signed, has trailing
    // or leading characters, a prefix in the wrong case, a bare number string, or a value that is
    // not a string.
    for (nlohmann::json bad :
         {nlohmann::json("__CHANNEL__:4294967296"), nlohmann::json("__CHANNEL__:"),
          nlohmann::json("__CHANNEL__:-1"), nlohmann::json("__CHANNEL__:1x"),
          nlohmann::json("__CHANNEL__: 1"), nlohmann::json("__channel__:1"), nlohmann::json("1"),
          nlohmann::json(1), nlohmann::json(nullptr), nlohmann::json::object({{"id", 1}})}) {
        auto r = Channel::from_arg(bad, &sink);
        ASSERT_FALSE(r) << bad.dump();
        EXPECT_EQ(r.error(), "invalid channel value, expected \"__CHANNEL__:<callback id>\"");
    }
}

TEST(Channel, NumbersMessagesAndEndsWithTheCountAcrossCopies) {
    RecordingSink sink;
    Channel channel(&sink, 7);
    // The copy shares the counter, so its message gets index 1 after the original's index 0.
    Channel copy = channel;
    channel.send("a");
    copy.send({{"chunkLength", 10}});
    channel.end();
    using J = nlohmann::json;
    ASSERT_EQ(sink.messages.size(), 3u);
    EXPECT_EQ(sink.messages[0], (std::pair<std::uint32_t, J>{7, {{"index", 0}, {"message", "a"}}}));
    EXPECT_EQ(sink.messages[1].second, (J{{"index", 1}, {"message", {{"chunkLength", 10}}}}));
    // The end marker takes the next index, here 2, which equals the number of messages sent, and
    // carries "end" instead of "message".
    EXPECT_EQ(sink.messages[2].second, (J{{"index", 2}, {"end", true}}));
}

}  // namespace
}  // namespace shell
