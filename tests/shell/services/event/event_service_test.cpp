/*
 * Tests EventService's listen, unlisten, emit and emit_to commands. A fixture connects the service
 * to a shared EventListeners registry, and through a Host given to init, to a PageSink that
 * records what it receives. Each call puts the JSON arguments in the request body and parses the
 * single answer the Responder gets. The tests then read the registry and the sink directly to see
 * what each command did.
 */
#include "shell/services/event/event_service.h"

#include <gtest/gtest.h>

#include "shell/bridge/host.h"

namespace services {
namespace {

struct Sink : shell::PageSink {
    std::vector<std::pair<std::string, nlohmann::json>> events;
    void channel_message(std::uint32_t, const nlohmann::ordered_json&) override {}
    void emit_event(const std::string& e, const nlohmann::json& p) override {
        events.emplace_back(e, p);
    }
};

struct EventCalls : ::testing::Test {
    Sink page;
    shell::EventListeners listeners;
    // Declared after listeners because members initialize in declaration order, so the registry
    // exists before the service is built with a reference to it.
    EventService service{listeners};

    void SetUp() override {
        // The Host is local to SetUp; only its page pointer is set before init.
        shell::Host host;
        host.page = &page;
        service.init(host, nullptr);
    }

    std::pair<bool, nlohmann::json> call(const std::string& command, nlohmann::json args) {
        shell::InvokeRequest req;
        req.body = std::move(args);
        std::pair<bool, nlohmann::json> out;
        // Every command in these tests must be claimed; out keeps its default if no answer
        // arrives.
        EXPECT_TRUE(service.handle(command, req, shell::Responder([&](shell::Answer a) {
                                       out = {a.ok, nlohmann::json::parse(a.body)};
                                   }),
                                   {}));
        return out;
    }
};

TEST_F(EventCalls, ListenAndUnlistenTrackThePageHandlers) {
    EXPECT_EQ(call("listen", {{"event", "store://change"}, {"handler", 42}}),
              std::pair(true, nlohmann::json(42)));
    EXPECT_TRUE(listeners.listening("store://change"));
    // Unlisten takes the id that listen returned, under the key eventId, and answers null.
    EXPECT_EQ(call("unlisten", {{"event", "store://change"}, {"eventId", 42}}),
              std::pair(true, nlohmann::json(nullptr)));
    EXPECT_FALSE(listeners.listening("store://change"));
}

TEST_F(EventCalls, EmitGoesToThePage) {
    call("emit", {{"event", "a"}, {"payload", {1, 2}}});
    // emit_to with no payload still reaches the page, with a null payload.
    call("emit_to", {{"target", {{"kind", "Any"}}}, {"event", "b"}});
    ASSERT_EQ(page.events.size(), 2u);
    EXPECT_EQ(page.events[0], (std::pair<std::string, nlohmann::json>{"a", {1, 2}}));
    EXPECT_EQ(page.events[1], (std::pair<std::string, nlohmann::json>{"b", nullptr}));
}

TEST_F(EventCalls, BadArgumentsAreRejected) {
    // Errors name the failing key and the command: a string handler fails the u32 check, and a
    // missing event key is reported even though payload is present.
    auto [ok, value] = call("listen", {{"event", "a"}, {"handler", "x"}});
    EXPECT_FALSE(ok);
    EXPECT_EQ(
        value,
        "invalid args `handler` for command `listen`: invalid type: string \"x\", expected u32");
    auto [ok2, value2] = call("emit", {{"payload", 1}});
    EXPECT_FALSE(ok2);
    EXPECT_EQ(value2,
              "invalid args `event` for command `emit`: command emit missing required key event");
}

}  // namespace
}  // namespace services
