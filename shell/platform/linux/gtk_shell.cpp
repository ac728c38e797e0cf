#include "shell/platform/linux/gtk_shell.h"

#include <gtk/gtk.h>

#include "shell/platform/env.h"
#include "shell/platform/linux/app_scheme.h"
#include "shell/platform/linux/bridge_scheme.h"
#include "shell/platform/linux/page_origin.h"
#include "shell/platform/linux/runtime_dialog.h"
#include "shell/platform/linux/window_spec.h"

namespace platform::gtk {

std::expected<std::unique_ptr<GtkShell>, std::string> GtkShell::create(ShellConfig config) {
    // The window never draws with GL and the web view never composites on the GPU (see the view's
    // settings). Left alone, GDK (choosing GL visuals in gtk_init) and WebKit (asking EGL about the
    // display while the context is made) would still load the GL driver into this process; with
    // Mesa's software driver that is LLVM: about 25 MiB and a good part of the start. Both look
    // once, so the two variables need to hold only until the context exists. They must be gone
    // before the web process starts (it needs EGL) and before the opener starts any program.
    auto no_gdk_gl = std::make_optional<ScopedEnvironmentVariable>("GDK_GL", "disable");
    auto no_egl_vendor =
        std::make_optional<ScopedEnvironmentVariable>("__EGL_VENDOR_LIBRARY_DIRS", "/dev/null");
    if (!gtk_init_check(nullptr, nullptr))
        return std::unexpected("cannot open the display: GTK could not be initialised");
    std::unique_ptr<GtkShell> self(new GtkShell(std::move(config)));
    self->runtime_found_ = self->config_.runtime_check->available_version().has_value();

    WebKitWebsiteDataManager* data = nullptr;
    if (self->config_.user_data_dir) {
        const std::string dir = self->config_.user_data_dir->string();
        data = webkit_website_data_manager_new("base-data-directory", dir.c_str(),
                                               "base-cache-directory", dir.c_str(), nullptr);
    } else {
        data = webkit_website_data_manager_new(nullptr);
    }
    self->context_ = webkit_web_context_new_with_website_data_manager(data);
    g_object_unref(data);
    no_egl_vendor.reset();
    no_gdk_gl.reset();

    register_app_scheme(self->context_, *self->config_.declaration->assets);
    register_bridge_scheme(self->context_, *self->config_.dispatcher);

    self->automation_ = automation_requested();
    if (self->automation_) {
        const auto& package = self->config_.declaration->package;
        self->automation_info_.name = package.name;
        self->automation_info_.major = static_cast<unsigned>(package.version.major);
        self->automation_info_.minor = static_cast<unsigned>(package.version.minor);
        self->automation_info_.micro = static_cast<unsigned>(package.version.patch);
        self->automation_info_.view = [raw = self.get()]() -> WebKitWebView* {
            return raw->windows_.empty() ? nullptr : raw->windows_.front()->view();
        };
        enable_automation(self->context_, self->automation_info_);
    }
    return self;
}

GtkShell::~GtkShell() {
    if (config_.page) config_.page->detach();
    windows_.clear();
    if (context_) g_object_unref(context_);
}

std::expected<void, std::string> GtkShell::run() {
    g_idle_add_full(
        G_PRIORITY_HIGH,
        [](gpointer self) -> gboolean {
            static_cast<GtkShell*>(self)->on_ready();
            return G_SOURCE_REMOVE;
        },
        this, nullptr);
    gtk_main();
    if (hook_error_) std::rethrow_exception(hook_error_);
    if (setup_error_) return std::unexpected(*setup_error_);
    return {};
}

void GtkShell::on_ready() {
    // Nothing may unwind through GTK's frames: failures are kept and handed out by run().
    try {
        if (auto opened = open_windows(); !opened) {
            setup_error_ = "Failed to setup app: " + opened.error();
            gtk_main_quit();
            return;
        }
        config_.declaration->assets->setup();
        config_.dispatcher->emit(shell::RunEvent{shell::RunEvent::Kind::Ready, {}});
    } catch (...) {
        hook_error_ = std::current_exception();
        gtk_main_quit();
    }
}

std::expected<void, std::string> GtkShell::open_windows() {
    for (const auto& settings : config_.declaration->config.app.windows) {
        if (!settings.create) continue;
        auto window = open_window(settings);
        if (!window) return std::unexpected(window.error());
        if (windows_.empty() && config_.page) config_.page->attach((*window)->view());
        windows_.push_back(std::move(*window));
        ++open_windows_;
    }
    return {};
}

std::expected<std::unique_ptr<MainWindow>, std::string> GtkShell::open_window(
    const declaration::WindowSettings& settings) {
    if (!runtime_found_) {
        show_missing_runtime_dialog(config_.answer_dialog_at_once);
        return std::unexpected(std::string("runtime error: ") + kMissingRuntimeError);
    }
    ViewSetup setup;
    setup.context = context_;
    setup.document_start_scripts.push_back(
        shell::render_bridge_script(config_.dispatcher->bridge_key()));
    for (auto& script : config_.dispatcher->page_scripts())
        setup.document_start_scripts.push_back(std::move(script));
    setup.data_dir = config_.user_data_dir;
    setup.controlled_by_automation = automation_;
    // The app path "index.html" stands for the origin's root; a full URL is opened as it is.
    if (settings.url.kind == declaration::WindowUrl::Kind::External)
        setup.start_url = settings.url.value;
    else if (settings.url.value == "index.html")
        setup.start_url = kStartUrl;
    else
        setup.start_url = std::string(kStartUrl) + settings.url.value;
    setup.on_files_dropped = [this](std::vector<std::string> paths) {
        config_.dispatcher->emit(
            shell::RunEvent{shell::RunEvent::Kind::FilesDropped, std::move(paths)});
    };
    setup.on_destroyed = [this] { window_gone(); };
    setup.on_load_started = [this] {
        if (config_.listeners) config_.listeners->clear();
    };
    return MainWindow::create(window_spec_from(settings, config_.declaration->default_window_icon),
                              std::move(setup));
}

void GtkShell::window_gone() {
    if (open_windows_ > 0 && --open_windows_ == 0) {
        if (config_.page) config_.page->detach();
        gtk_main_quit();
    }
}

void GtkShell::toggle_devtools() {
    if (!windows_.empty()) windows_.front()->toggle_devtools();
}

std::optional<platform::WebviewBounds> GtkShell::bounds() const {
    if (windows_.empty()) return std::nullopt;
    return windows_.front()->bounds();
}

}  // namespace platform::gtk
