/*
 * Start-up helpers that read or change the process environment through getenv and setenv, plus one
 * way of writing system errors for every report.
 */
#include "shell/platform/env.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <system_error>
#include <utility>

#include "declaration/declaration.h"

namespace platform {
namespace fs = std::filesystem;

std::expected<void, std::string> apply_webview_runtime_folder(
    const declaration::WebviewInstall& install, const std::optional<fs::path>& exe) {
    if (install.mode != declaration::WebviewInstallMode::FixedRuntime) return {};
    if (!exe || !exe->has_parent_path()) return {};
    // The runtime path is joined to the executable's folder; an absolute fixed_runtime_path
    // replaces that folder, because operator/ keeps an absolute right-hand side.
    const std::string value = (exe->parent_path() / install.fixed_runtime_path).string();
    if (::setenv(kWebviewFolderVariable, value.c_str(), 1) != 0) {
        return std::unexpected("failed to set environment variable " +
                               std::string(kWebviewFolderVariable) + " to " + value + ": " +
                               os_error_text(errno));
    }
    return {};
}

std::optional<fs::path> current_executable() {
    std::error_code ec;
    // /proc/self/exe links to the running binary; when it cannot be read, nothing is returned.
    fs::path p = fs::read_symlink("/proc/self/exe", ec);
    if (ec || p.empty()) return std::nullopt;
    return p;
}

ScopedEnvironmentVariable::ScopedEnvironmentVariable(std::string name, const std::string& value)
    : name_(std::move(name)) {
    // The old value is copied before setenv, because the pointer getenv returns may not stay valid
    // once the variable changes.
    if (const char* old = std::getenv(name_.c_str())) previous_ = old;
    ::setenv(name_.c_str(), value.c_str(), 1);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    // A variable that did not exist before is removed again rather than left set.
    if (previous_)
        ::setenv(name_.c_str(), previous_->c_str(), 1);
    else
        ::unsetenv(name_.c_str());
}

std::string os_error_text(int error) {
    // Example: error 2 gives "No such file or directory (os error 2)".
    return std::string(std::strerror(error)) + " (os error " + std::to_string(error) + ")";
}

}  // namespace platform
