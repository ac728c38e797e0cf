#pragma once
#include "shell/platform/runtime_check.h"

namespace platform::gtk {

// WebKitGTK is linked into the program, so the runtime is there whenever the program starts;
// its version is the library's.
class WebKitRuntimeCheck final : public RuntimeCheck {
public:
    std::optional<std::string> available_version() const override;
};

}  // namespace platform::gtk
