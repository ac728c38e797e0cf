#pragma once
#include "declaration/declaration.h"
#include "shell/platform/linux/main_window.h"

namespace platform::gtk {

// What GTK is told about a window of the declaration's list.
WindowSpec window_spec_from(const declaration::WindowSettings& settings,
                            const declaration::WindowIcon& icon);

}  // namespace platform::gtk
