/*
 * Reports the linked WebKitGTK library's version as three dot-separated numbers,
 * major.minor.micro, and always returns a value.
 */
#include "shell/platform/linux/webkit_runtime_check.h"

#include <webkit2/webkit2.h>

namespace platform::gtk {

std::optional<std::string> WebKitRuntimeCheck::available_version() const {
    return std::to_string(webkit_get_major_version()) + "." +
           std::to_string(webkit_get_minor_version()) + "." +
           std::to_string(webkit_get_micro_version());
}

}  // namespace platform::gtk
