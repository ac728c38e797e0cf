#pragma once
// WebDriver automation: only when WebKitWebDriver started the program (it sets
// WEBKIT_INSPECTOR_SERVER), never in a normal start.
#include <functional>
#include <string>

#include <webkit2/webkit2.h>

namespace platform::gtk {

inline constexpr const char* kInspectorServerVariable = "WEBKIT_INSPECTOR_SERVER";

bool automation_requested();

struct AutomationInfo {
    std::string name;  // what a session's browserName must match
    unsigned major = 0, minor = 0, micro = 0;
    // The window's web view, created as controlled by automation; null before it exists.
    std::function<WebKitWebView*()> view;
};

// Allows automation on the context and answers each session. info must outlive the context.
void enable_automation(WebKitWebContext* context, AutomationInfo& info);

}  // namespace platform::gtk
