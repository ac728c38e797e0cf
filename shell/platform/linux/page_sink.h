#pragma once
// Host-to-page messages, evaluated as script in the window's web view on the main loop.
#include <webkit2/webkit2.h>

#include "shell/bridge/page_sink.h"

namespace platform::gtk {

class WebViewPageSink final : public shell::PageSink {
public:
    // Main thread. Messages sent while no view is attached are dropped.
    void attach(WebKitWebView* view);
    void detach();

    void channel_message(std::uint32_t callback_id,
                         const nlohmann::ordered_json& payload) override;
    void emit_event(const std::string& event, const nlohmann::json& payload) override;

private:
    void evaluate(std::string script);
    WebKitWebView* view_ = nullptr;  // main thread only
};

}  // namespace platform::gtk
