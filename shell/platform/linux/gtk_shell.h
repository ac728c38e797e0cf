#pragma once
// The runtime of the Linux build: GTK, the web context with its two schemes, the main loop and
// the windows it opens when the loop is ready.
#include <exception>
#include <expected>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <webkit2/webkit2.h>

#include "declaration/declaration.h"
#include "shell/bridge/dispatcher.h"
#include "shell/bridge/event_listeners.h"
#include "shell/platform/linux/automation.h"
#include "shell/platform/linux/main_window.h"
#include "shell/platform/linux/page_sink.h"
#include "shell/platform/runtime_check.h"
#include "shell/platform/webview_control.h"

namespace platform::gtk {

struct ShellConfig {
    const declaration::Declaration* declaration = nullptr;
    shell::Dispatcher* dispatcher = nullptr;
    WebViewPageSink* page = nullptr;
    shell::EventListeners* listeners = nullptr;  // forgotten whenever the page loads again
    const RuntimeCheck* runtime_check = nullptr;
    // The web view's profile folder (local application data joined with the identifier);
    // nothing leaves the web view on its own default.
    std::optional<std::filesystem::path> user_data_dir;
    bool answer_dialog_at_once = false;  // tests only
};

class GtkShell final : public platform::WebviewControl {
public:
    // On the main thread: initialises GTK, asks the runtime check, makes the web context.
    static std::expected<std::unique_ptr<GtkShell>, std::string> create(ShellConfig config);
    ~GtkShell() override;
    GtkShell(const GtkShell&) = delete;
    GtkShell& operator=(const GtkShell&) = delete;

    // Runs the main loop until the last window is gone. An error while opening the windows at
    // the loop's first turn ends the loop and comes back as the "Failed to setup app: ..."
    // message; an exception thrown by an event hook there is rethrown here.
    std::expected<void, std::string> run();

    void toggle_devtools() override;
    std::optional<platform::WebviewBounds> bounds() const override;
    WebKitWebContext* context() const { return context_; }

private:
    explicit GtkShell(ShellConfig config) : config_(std::move(config)) {}
    void on_ready();
    std::expected<void, std::string> open_windows();
    std::expected<std::unique_ptr<MainWindow>, std::string> open_window(
        const declaration::WindowSettings& settings);
    void window_gone();

    ShellConfig config_;
    bool runtime_found_ = true;
    bool automation_ = false;
    WebKitWebContext* context_ = nullptr;
    AutomationInfo automation_info_;
    std::vector<std::unique_ptr<MainWindow>> windows_;
    std::size_t open_windows_ = 0;
    std::optional<std::string> setup_error_;
    std::exception_ptr hook_error_;
};

}  // namespace platform::gtk
