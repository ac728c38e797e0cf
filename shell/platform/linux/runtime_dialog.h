#pragma once
// The messages a failed start shows the user: the web-view runtime is missing, or the data
// folder cannot take the pupil's files.

#include <string>
#include <string_view>

namespace platform::gtk {

inline constexpr const char* kRuntimeDownloadUrl =
    "https://developer.microsoft.com/en-us/microsoft-edge/webview2/";

// The dialog's text with its link, as GTK markup.
std::string missing_runtime_markup();

// Each dialog is titled "Error", with the error icon and one OK button; modal, no owner window.
// It returns when it is closed (OK, Escape or the close button). answer_at_once closes it as
// soon as it is shown (tests run without a person at the screen).
void show_missing_runtime_dialog(bool answer_at_once);
// A plain text, shown as it is.
void show_error_text_dialog(std::string_view text, bool answer_at_once);

}  // namespace platform::gtk
