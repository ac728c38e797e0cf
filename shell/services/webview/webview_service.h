#pragma once
// "webview": the developer-tools shortcut and what the page may ask about its web view.
#include "shell/bridge/service.h"
#include "shell/platform/webview_control.h"

namespace shell {

class WebviewService final : public Service {
public:
    explicit WebviewService(platform::WebviewControl& control) : control_(control) {}
    std::string name() const override { return "webview"; }
    bool handle(const std::string& command, InvokeRequest& request, Responder responder,
                const CallContext& ctx) override;
    std::vector<std::string> page_scripts() const override;

private:
    platform::WebviewControl& control_;
};

// Ctrl+Shift+I on the page's document asks the host to open or close the developer tools.
extern const char* const kDevtoolsShortcutScript;

}  // namespace shell
