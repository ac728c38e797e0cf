/*
 * Turns channel messages and events into page scripts and runs them in the attached web view.
 * Every script is posted to the main loop, and the view pointer is checked only when the script
 * runs, so a detach stops scripts that were posted earlier from reaching the view.
 */
#include "shell/platform/linux/page_sink.h"

#include "shell/bridge/page_messages.h"
#include "shell/platform/linux/main_loop.h"

namespace platform::gtk {

void WebViewPageSink::attach(WebKitWebView* view) { view_ = view; }
void WebViewPageSink::detach() { view_ = nullptr; }

void WebViewPageSink::channel_message(std::uint32_t callback_id,
                                      const nlohmann::ordered_json& payload) {
    evaluate(shell::channel_message_script(callback_id, payload));
}

void WebViewPageSink::emit_event(const std::string& event, const nlohmann::json& payload) {
    evaluate(shell::event_script(event, payload));
}

void WebViewPageSink::evaluate(std::string script) {
    // Always queued, so messages from workers and from the main thread keep one order.
    post_to_main([this, script = std::move(script)] {
        // The view may have been detached between posting and running; the script is then dropped.
        if (!view_) return;
        webkit_web_view_evaluate_javascript(view_, script.c_str(),
                                            static_cast<gssize>(script.size()), nullptr, nullptr,
                                            nullptr, nullptr, nullptr);
    });
}

}  // namespace platform::gtk
