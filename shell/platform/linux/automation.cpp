/*
 * Turns on WebDriver automation for a context. When a session starts, it is given the
 * application's name and version and a source for the web view it drives, all read through the one
 * AutomationInfo that both callbacks receive by pointer.
 */
#include "shell/platform/linux/automation.h"

#include <cstdlib>

namespace platform::gtk {

bool automation_requested() {
    const char* v = std::getenv(kInspectorServerVariable);
    // A variable that is set but empty counts as not requested.
    return v && *v;
}

namespace {
WebKitWebView* on_create_web_view(WebKitAutomationSession*, gpointer data) {
    auto* info = static_cast<AutomationInfo*>(data);
    // A missing callback gives null, as does one called before the window exists.
    return info->view ? info->view() : nullptr;
}

void on_automation_started(WebKitWebContext*, WebKitAutomationSession* session, gpointer data) {
    auto* info = static_cast<AutomationInfo*>(data);
    WebKitApplicationInfo* app = webkit_application_info_new();
    webkit_application_info_set_name(app, info->name.c_str());
    webkit_application_info_set_version(app, info->major, info->minor, info->micro);
    webkit_automation_session_set_application_info(session, app);
    webkit_application_info_unref(app);
    g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), info);
}
}  // namespace

void enable_automation(WebKitWebContext* context, AutomationInfo& info) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), &info);
}

}  // namespace platform::gtk
