/*
 * Checks the two script builders that hand values to the page's bridge object, and the filter that
 * decides which events reach a sink. Sink records what gets through. ListeningPageSink forwards an
 * event only while EventListeners holds at least one listener for its name, and it passes channel
 * messages regardless.
 */
#include "shell/bridge/page_messages.h"

#include <gtest/gtest.h>

#include "shell/bridge/event_listeners.h"

namespace shell {
namespace {

TEST(PageMessages, ScriptsCallTheBridgeEntryPoints) {
    // The largest 32-bit id prints as a plain unsigned number, and the markup-like and quote
    // characters stay inside a JSON string literal.
    EXPECT_EQ(
        channel_message_script(4294967295u, {{"index", 0}, {"message", "</script>\"'"}}),
        R"(window.__HOST_BRIDGE__.__deliver(4294967295, {"index":0,"message":"</script>\"'"}))");
    EXPECT_EQ(event_script("a\"b", nullptr), R"(window.__HOST_BRIDGE__.__event("a\"b", null))");
    // Bytes that are not UTF-8 cannot break the script.
    EXPECT_EQ(event_script("e", std::string("x\xFFy")),
              "window.__HOST_BRIDGE__.__event(\"e\", \"x\xEF\xBF\xBDy\")");
}

struct Sink : PageSink {
    std::vector<std::string> seen;
    void channel_message(std::uint32_t id, const nlohmann::ordered_json&) override {
        seen.push_back(std::to_string(id));
    }
    void emit_event(const std::string& e, const nlohmann::json&) override { seen.push_back(e); }
};

TEST(EventListeners, OnlyListenedEventsPass) {
    Sink inner;
    EventListeners listeners;
    ListeningPageSink sink(inner, listeners);
    // No listener exists yet, so this emit is dropped.
    sink.emit_event("change", 1);
    listeners.add("change", 1);
    listeners.add("change", 2);
    sink.emit_event("change", 1);
    sink.emit_event("other", 1);
    // Listener 2 still keeps "change" open after listener 1 goes, so the next emit passes.
    listeners.remove("change", 1);
    sink.emit_event("change", 1);
    listeners.remove("change", 2);
    listeners.remove("never", 9);
    sink.emit_event("change", 1);
    listeners.add("change", 3);
    listeners.clear();
    sink.emit_event("change", 1);
    sink.channel_message(5, nullptr);
    EXPECT_EQ(inner.seen, (std::vector<std::string>{"change", "change", "5"}));
}

}  // namespace
}  // namespace shell
