/*
 * Tests drive shell::WebviewService through FakeControl, which counts devtools toggles and reports
 * whatever bounds a test assigns. Each command goes through call(), which prefixes it with
 * "plugin:webview|", passes it to handle, and captures any Answer from the Responder. The tests
 * check whether the service took the command, what it answered, and what happened to the control.
 */
#include "shell/services/webview/webview_service.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

class FakeControl : public platform::WebviewControl {
public:
    void toggle_devtools() override { ++toggles; }
    // current stays empty until a test sets it, so geometry commands first see no webview.
    std::optional<platform::WebviewBounds> bounds() const override { return current; }
    int toggles = 0;
    std::optional<platform::WebviewBounds> current;
};

struct Call {
    std::optional<shell::Answer> answer;
    bool handled = false;
};

// handled is handle's return value. answer stays empty when the service never calls the responder.
Call call(shell::WebviewService& service, const std::string& command) {
    Call c;
    shell::InvokeRequest request;
    request.cmd = "plugin:webview|" + command;
    shell::Responder responder([&c](shell::Answer a) { c.answer = std::move(a); });
    c.handled = service.handle(command, request, responder, {});
    return c;
}

// Dereferences answer, so call this only after checking that an answer arrived.
nlohmann::json body(const Call& c) {
    return nlohmann::json::parse(c.answer->body.begin(), c.answer->body.end());
}

TEST(WebviewService, ToggleAnswersNullAndReachesTheWebViewEachTime) {
    FakeControl control;
    shell::WebviewService service(control);
    for (int i = 1; i <= 2; ++i) {
        auto c = call(service, "internal_toggle_devtools");
        ASSERT_TRUE(c.handled);
        ASSERT_TRUE(c.answer && c.answer->ok);
        EXPECT_EQ(body(c), nullptr);
        EXPECT_EQ(control.toggles, i);
    }
}

// With no bounds the service still answers, but with ok false, instead of declining the command.
TEST(WebviewService, GeometryFollowsTheWebViewAndFailsWithoutOne) {
    FakeControl control;
    shell::WebviewService service(control);
    auto missing = call(service, "webview_size");
    ASSERT_TRUE(missing.answer);
    EXPECT_FALSE(missing.answer->ok);

    // Width and height come from the last two bounds fields, and x and y from the first two.
    control.current = platform::WebviewBounds{0, 0, 1600, 1200};
    EXPECT_EQ(body(call(service, "webview_size")), (nlohmann::json{{"width", 1600}, {"height", 1200}}));
    EXPECT_EQ(body(call(service, "webview_position")), (nlohmann::json{{"x", 0}, {"y", 0}}));
    EXPECT_EQ(body(call(service, "get_all_webviews")),
              nlohmann::json::parse(R"([{"label":"main","windowLabel":"main"}])"));
}

TEST(WebviewService, UnknownCommandsAreDeclinedUnanswered) {
    FakeControl control;
    shell::WebviewService service(control);
    // A command the service doesn't know returns false and leaves the responder uncalled.
    auto c = call(service, "set_webview_zoom");
    EXPECT_FALSE(c.handled);
    EXPECT_FALSE(c.answer);
}

TEST(WebviewService, AddsTheShortcutScriptToEveryPage) {
    FakeControl control;
    shell::WebviewService service(control);
    auto scripts = service.page_scripts();
    ASSERT_EQ(scripts.size(), 1u);
    // The page script must invoke the toggle command, which is how the shortcut reaches
    // internal_toggle_devtools.
    EXPECT_NE(scripts[0].find("plugin:webview|internal_toggle_devtools"), std::string::npos);
}

}  // namespace
