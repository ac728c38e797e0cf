#pragma once
// Process-environment steps of the start-up that do not need the window system.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

namespace declaration {
struct WebviewInstall;
}

namespace platform {

inline constexpr const char* kWebviewFolderVariable = "WEBVIEW2_BROWSER_EXECUTABLE_FOLDER";

// In the fixed-runtime install mode, points the web-view loader at the runtime shipped next to
// the executable. Any other mode leaves the environment exactly as it is. Without an executable
// path, or one with no parent folder, nothing is set and nothing is reported.
std::expected<void, std::string> apply_webview_runtime_folder(
    const declaration::WebviewInstall& install, const std::optional<std::filesystem::path>& exe);

// Path of the running executable; nothing when the system cannot tell.
std::optional<std::filesystem::path> current_executable();

// Sets an environment variable for as long as it lives, then puts back what was there before
// (another value, or nothing). Only for the single-threaded part of the start-up.
class ScopedEnvironmentVariable {
public:
    ScopedEnvironmentVariable(std::string name, const std::string& value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

// "Resource temporarily unavailable (os error 11)": how a system error is written in reports.
std::string os_error_text(int error);

}  // namespace platform
