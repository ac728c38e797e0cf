/*
 * Copies a declared window's settings and icon into the GTK WindowSpec, rounding the sizes to
 * whole pixels.
 */
#include "shell/platform/linux/window_spec.h"

#include <cmath>

namespace platform::gtk {

WindowSpec window_spec_from(const declaration::WindowSettings& s,
                            const declaration::WindowIcon& icon) {
    WindowSpec spec;
    spec.label = s.label;
    spec.title = s.title;
    // lround rounds halves away from zero, so a width of 799.5 becomes 800.
    spec.width = static_cast<int>(std::lround(s.width));
    spec.height = static_cast<int>(std::lround(s.height));
    spec.resizable = s.resizable;
    spec.decorations = s.decorations;
    spec.center = s.center;
    spec.drag_drop = s.dragDropEnabled;
    spec.devtools = s.devtools.value_or(true);  // the program is built with the tools available
    // Only the pointer is copied, so the icon's pixels must outlive the spec.
    spec.icon_rgba = icon.rgba;
    spec.icon_width = static_cast<int>(icon.width);
    spec.icon_height = static_cast<int>(icon.height);
    return spec;
}

}  // namespace platform::gtk
