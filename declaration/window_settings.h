/*
 * Plain value types for one window's settings, nested into WindowSettings. Member initialisers
 * supply the defaults, and every type compares member by member through a defaulted ==.
 */
#pragma once
// One window of the declaration's window list. Member names are the settings' own names; every
// default is what a reader assumes when the setting is absent.
#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace declaration {

// A default-constructed WindowUrl is the app page "index.html".
struct WindowUrl {
    enum class Kind { App, External };  // a path inside the asset table, or a full URL
    Kind kind = Kind::App;
    std::string value = "index.html";
    bool operator==(const WindowUrl&) const = default;
};

// Zero by default. PreventOverflow holds either a plain on/off flag or this margin.
struct OverflowMargin {
    std::uint32_t width = 0, height = 0;
    bool operator==(const OverflowMargin&) const = default;
};
using PreventOverflow = std::variant<bool, OverflowMargin>;

struct LogicalPosition {
    double x = 0, y = 0;
    bool operator==(const LogicalPosition&) const = default;
};

// Alpha defaults to 255, so a Color with only its channels set is opaque.
struct Color {
    std::uint8_t red = 0, green = 0, blue = 0, alpha = 255;
    bool operator==(const Color&) const = default;
};

// Only the list of effects always exists; state, radius and color stay empty unless given.
struct WindowEffects {
    std::vector<std::string> effects;
    std::optional<std::string> state;
    std::optional<double> radius;
    std::optional<Color> color;
    bool operator==(const WindowEffects&) const = default;
};

enum class TitleBarStyle { Visible, Transparent, Overlay };
enum class Theme { Light, Dark };
enum class BackgroundThrottling { Disabled, Suspend, Throttle };
enum class ScrollBarStyle { Default, FluentOverlay };

// A setting whose absence must stay distinct from every value is an optional, so x and y, the size
// limits, devtools and backgroundColor stay empty instead of taking a number. The rest carry their
// default directly, such as the 800 by 600 size.
struct WindowSettings {
    std::string label = "main";
    bool create = true;
    WindowUrl url;
    std::optional<std::string> userAgent;
    bool dragDropEnabled = true;
    bool center = false;
    std::optional<double> x, y;
    double width = 800;
    double height = 600;
    std::optional<double> minWidth, minHeight, maxWidth, maxHeight;
    // Empty means unset; when set, it is either a bool or an OverflowMargin.
    std::optional<PreventOverflow> preventOverflow;
    bool resizable = true;
    bool maximizable = true;
    bool minimizable = true;
    bool closable = true;
    std::string title;  // the reader's default is an empty title
    bool fullscreen = false;
    bool focus = true;
    bool focusable = true;
    bool transparent = false;
    bool maximized = false;
    bool visible = true;
    bool decorations = true;
    bool alwaysOnBottom = false;
    bool alwaysOnTop = false;
    bool visibleOnAllWorkspaces = false;
    bool contentProtected = false;
    bool skipTaskbar = false;
    std::optional<std::string> windowClassname;
    std::optional<Theme> theme;  // none: the frame follows the system's theme
    TitleBarStyle titleBarStyle = TitleBarStyle::Visible;
    std::optional<LogicalPosition> trafficLightPosition;
    bool hiddenTitle = false;
    bool acceptFirstMouse = false;
    std::optional<std::string> tabbingIdentifier;
    std::optional<std::string> additionalBrowserArgs;
    bool shadow = true;
    std::optional<WindowEffects> windowEffects;
    bool incognito = false;
    std::optional<std::string> parent;
    std::optional<std::string> proxyUrl;
    bool zoomHotkeysEnabled = false;
    bool browserExtensionsEnabled = false;
    bool useHttpsScheme = false;
    // An optional bool, so empty is kept apart from an explicit false.
    std::optional<bool> devtools;
    std::optional<Color> backgroundColor;
    std::optional<BackgroundThrottling> backgroundThrottling;
    bool javascriptDisabled = false;
    bool allowLinkPreview = true;
    bool disableInputAccessoryView = false;
    std::optional<std::string> dataDirectory;
    // Exactly 16 bytes when present.
    std::optional<std::array<std::uint8_t, 16>> dataStoreIdentifier;
    ScrollBarStyle scrollBarStyle = ScrollBarStyle::Default;

    // Compares every member, nested structs, variants and optionals included, so two settings are
    // equal only when all fields match.
    bool operator==(const WindowSettings&) const = default;
};

}  // namespace declaration
