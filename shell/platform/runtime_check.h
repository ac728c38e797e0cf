#pragma once
// Whether the web-view runtime the window needs is present. The answer is taken once, when the
// runtime is created; the window's web view is refused when it was negative.
#include <optional>
#include <string>

namespace platform {

class RuntimeCheck {
public:
    virtual ~RuntimeCheck() = default;
    // The installed runtime's version text, or nothing when no runtime is installed.
    virtual std::optional<std::string> available_version() const = 0;
};

// Stands for a machine without the runtime; tests start the program with it.
class MissingRuntime final : public RuntimeCheck {
public:
    std::optional<std::string> available_version() const override { return std::nullopt; }
};

inline constexpr const char* kMissingRuntimeError =
    "Could not find the webview runtime, make sure it is installed";

}  // namespace platform
