#pragma once
// The window "main": a GtkWindow holding the web view that shows the embedded front end.
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "shell/platform/webview_control.h"

namespace platform::gtk {

struct WindowSpec {
    std::string label = "main";
    std::string title;
    int width = 800, height = 600;
    bool resizable = true, decorations = true, center = false, drag_drop = true;
    bool devtools = true;
    const std::uint8_t* icon_rgba = nullptr;  // straight-alpha RGBA, icon_size^2 * 4 bytes
    int icon_width = 0, icon_height = 0;
};

struct ViewSetup {
    WebKitWebContext* context = nullptr;
    std::vector<std::string> document_start_scripts;  // in injection order
    // The web view's profile folder; created with its parents before the view is made.
    std::optional<std::filesystem::path> data_dir;
    bool controlled_by_automation = false;
    std::string start_url;
    std::function<void(std::vector<std::string>)> on_files_dropped;
    std::function<void()> on_destroyed;  // after the window is gone
    std::function<void()> on_load_started;
};

class MainWindow final : public platform::WebviewControl {
public:
    static std::expected<std::unique_ptr<MainWindow>, std::string> create(const WindowSpec& spec,
                                                                          ViewSetup setup);
    ~MainWindow() override;
    MainWindow(const MainWindow&) = delete;
    MainWindow& operator=(const MainWindow&) = delete;

    GtkWindow* window() const { return window_; }
    WebKitWebView* view() const { return view_; }
    void close();

    void toggle_devtools() override;
    std::optional<platform::WebviewBounds> bounds() const override;

private:
    MainWindow() = default;
    static void on_destroy(GtkWidget*, gpointer self);
    static void on_inspector_closed(WebKitWebInspector*, gpointer self);

    GtkWindow* window_ = nullptr;
    WebKitWebView* view_ = nullptr;
    bool devtools_open_ = false;
    bool drop_pending_ = false;
    std::function<void(std::vector<std::string>)> on_files_dropped_;
    std::function<void()> on_destroyed_;
    std::function<void()> on_load_started_;
};

// Creates dir and its parents; the system's error text when that fails.
std::expected<void, std::string> ensure_directory(const std::filesystem::path& dir);

}  // namespace platform::gtk
