#pragma once
// The one message a failed start shows the user: the web-view runtime is missing.

#include <string>

namespace platform::gtk {

inline constexpr const char* kRuntimeDownloadUrl =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The dialog's text with its link, as GTK markup.
std::string missing_runtime_markup();

// Modal, no owner window; returns when it is closed (OK, Escape or the close button).
// answer_at_once closes it as soon as it is shown (tests run without a person at the screen).
void show_missing_runtime_dialog(bool answer_at_once);

}  // namespace platform::gtk
