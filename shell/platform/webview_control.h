#pragma once
// What the webview service may ask of the window's web view; the platform layer implements it.
#include <optional>

namespace platform {

struct WebviewBounds {
    int x = 0, y = 0;           // physical pixels, relative to the window's client area
    int width = 0, height = 0;  // physical pixels
};

class WebviewControl {
public:
    virtual ~WebviewControl() = default;
    // Main thread. Opens the developer tools when closed, closes them when open.
    virtual void toggle_devtools() = 0;
    // Main thread. Nothing while the web view does not exist.
    virtual std::optional<WebviewBounds> bounds() const = 0;
};

}  // namespace platform
