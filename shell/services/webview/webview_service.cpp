/*
 * Answers the "webview" service's commands and supplies one page script. handle compares the
 * command name, replies through the responder and returns true, or returns false for any other
 * name. The script calls back with the internal toggle command, which handle passes to the web
 * view control.
 */
#include "shell/services/webview/webview_service.h"

namespace shell {

// The empty catch swallows a refused or failed invoke, so a key press never leaves an unhandled
// rejection in the page.
const char* const kDevtoolsShortcutScript = R"JS((function () {
  document.addEventListener('keydown', function (event) {
    if (event.ctrlKey && event.shiftKey && !event.altKey && !event.metaKey &&
        (event.key === 'I' || event.key === 'i')) {
      event.preventDefault();
      window.__HOST_BRIDGE__.invoke('plugin:webview|internal_toggle_devtools').catch(function () {});
    }
  });
})();
)JS";

bool WebviewService::handle(const std::string& command, InvokeRequest& request,
                            Responder responder, const CallContext&) {
    (void)request;
    if (command == "internal_toggle_devtools") {
        control_.toggle_devtools();
        responder.resolve(nullptr);
        return true;
    }
    if (command == "get_all_webviews") {
        // The list is fixed: one entry labelled "main" in window "main", whatever the control
        // reports.
        responder.resolve(nlohmann::json::array({{{"label", "main"}, {"windowLabel", "main"}}}));
        return true;
    }
    if (command == "webview_position" || command == "webview_size") {
        // Both queries share one bounds lookup, and an empty result rejects either of them with
        // the same message.
        auto bounds = control_.bounds();
        if (!bounds) {
            responder.reject("webview not found");
        } else if (command == "webview_position") {
            responder.resolve({{"x", bounds->x}, {"y", bounds->y}});
        } else {
            responder.resolve({{"width", bounds->width}, {"height", bounds->height}});
        }
        return true;
    }
    return false;
}

std::vector<std::string> WebviewService::page_scripts() const { return {kDevtoolsShortcutScript}; }

}  // namespace shell
