/*
 * Builds one top-level GTK window holding a WebKit view. create makes the profile folder, starts
 * the load, builds and shows the window and connects signals that carry the MainWindow as raw user
 * data. The destroy handler nulls window_ and view_ and runs on_destroyed, so close,
 * toggle_devtools and bounds then do nothing. The destructor disconnects its window handlers
 * before destroying a window that is still there.
 */
#include "shell/platform/linux/main_window.h"

#include <system_error>

#include "shell/platform/env.h"
#include "shell/platform/linux/automation.h"

namespace platform::gtk {
namespace fs = std::filesystem;

// An existing directory is no error; a path that is still not a directory without ec being set is
// reported as ENOTDIR.
std::expected<void, std::string> ensure_directory(const fs::path& dir) {
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return std::unexpected(os_error_text(ec.value()));
    if (!fs::is_directory(dir, ec)) return std::unexpected(os_error_text(ENOTDIR));
    return {};
}

namespace {

WebKitSettings* make_settings(const WindowSpec& spec) {
    WebKitSettings* settings = webkit_settings_new();
    webkit_settings_set_enable_developer_extras(settings, spec.devtools);
    // The planner draws nothing in 3D; without GPU compositing the web process needs far less memory.
    webkit_settings_set_hardware_acceleration_policy(settings,
                                                     WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);
    webkit_settings_set_javascript_can_open_windows_automatically(settings, FALSE);
    // Under WebDriver the page's console lines go to the process's output, where tests read them.
    if (automation_requested())
        webkit_settings_set_enable_write_console_messages_to_stdout(settings, TRUE);
    return settings;
}

// Each script goes to the top frame only, at document start, with no allow or block lists; the
// local reference is dropped once it is added.
WebKitUserContentManager* make_content(const std::vector<std::string>& scripts) {
    WebKitUserContentManager* content = webkit_user_content_manager_new();
    for (const auto& source : scripts) {
        WebKitUserScript* script = webkit_user_script_new(
            source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
            WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
    return content;
}

// Only URIs that convert to local file names are kept, so http and other links are skipped. An
// empty result tells the caller that the drop was not of files.
std::vector<std::string> dropped_paths(GtkSelectionData* data) {
    std::vector<std::string> paths;
    gchar** uris = gtk_selection_data_get_uris(data);
    if (!uris) return paths;
    for (gchar** u = uris; *u; ++u) {
        if (gchar* path = g_filename_from_uri(*u, nullptr, nullptr)) {
            paths.emplace_back(path);
            g_free(path);
        }
    }
    g_strfreev(uris);
    return paths;
}

}  // namespace

std::expected<std::unique_ptr<MainWindow>, std::string> MainWindow::create(const WindowSpec& spec,
                                                                           ViewSetup setup) {
    // The profile folder is made first, so a failure returns before any widget exists.
    if (setup.data_dir) {
        if (auto made = ensure_directory(*setup.data_dir); !made) return std::unexpected(made.error());
    }
    std::unique_ptr<MainWindow> self(new MainWindow());
    self->on_files_dropped_ = std::move(setup.on_files_dropped);
    self->on_destroyed_ = std::move(setup.on_destroyed);
    self->on_load_started_ = std::move(setup.on_load_started);

    WebKitSettings* settings = make_settings(spec);
    WebKitUserContentManager* content = make_content(setup.document_start_scripts);
    // The context, settings, content manager and automation flag are all given at construction.
    GtkWidget* view = GTK_WIDGET(g_object_new(
        WEBKIT_TYPE_WEB_VIEW, "web-context", setup.context, "settings", settings,
        "user-content-manager", content, "is-controlled-by-automation",
        setup.controlled_by_automation ? TRUE : FALSE, nullptr));
    g_object_unref(settings);
    g_object_unref(content);
    self->view_ = WEBKIT_WEB_VIEW(view);
    // WEBKIT_LOAD_STARTED fires for each navigation, reloads included, so the hook runs once per
    // page load.
    g_signal_connect(view, "load-changed",
                     G_CALLBACK(+[](WebKitWebView*, WebKitLoadEvent event, gpointer user) {
                         auto* me = static_cast<MainWindow*>(user);
                         if (event == WEBKIT_LOAD_STARTED && me->on_load_started_)
                             me->on_load_started_();
                     }),
                     self.get());
    // The load starts the web process, the longest step of the start; the window is made while
    // it comes up. Nothing can arrive from it before this function has connected every signal.
    webkit_web_view_load_uri(self->view_, setup.start_url.c_str());

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    self->window_ = GTK_WINDOW(window);
    gtk_window_set_title(self->window_, spec.title.c_str());
    gtk_window_set_default_size(self->window_, spec.width, spec.height);
    gtk_window_set_resizable(self->window_, spec.resizable);
    gtk_window_set_decorated(self->window_, spec.decorations);
    gtk_window_set_position(self->window_, spec.center ? GTK_WIN_POS_CENTER : GTK_WIN_POS_NONE);
    gtk_widget_set_name(window, spec.label.c_str());
    // An icon is set only with pixels and positive sizes. The row stride is four bytes per pixel
    // for 8-bit RGBA, so 64 pixels wide gives 256.
    if (spec.icon_rgba && spec.icon_width > 0 && spec.icon_height > 0) {
        // The pixels are static data of the program: the pixbuf refers to them without a copy.
        GdkPixbuf* icon = gdk_pixbuf_new_from_data(spec.icon_rgba, GDK_COLORSPACE_RGB, TRUE, 8,
                                                   spec.icon_width, spec.icon_height,
                                                   spec.icon_width * 4, nullptr, nullptr);
        gtk_window_set_icon(self->window_, icon);
        g_object_unref(icon);
    }

    gtk_container_add(GTK_CONTAINER(window), view);

    // Connected with self as data, which is what the destructor's disconnect_by_data matches.
    g_signal_connect(window, "destroy", G_CALLBACK(on_destroy), self.get());
    // A page's window.close() and a WebDriver session's window deletion both arrive here.
    g_signal_connect_swapped(view, "close", G_CALLBACK(gtk_widget_destroy), window);
    // Closing the inspector directly clears devtools_open_, so the next toggle shows it again.
    g_signal_connect(webkit_web_view_get_inspector(self->view_), "closed",
                     G_CALLBACK(on_inspector_closed), self.get());
    if (spec.drag_drop) {
        // The view asks for the dragged data while the pointer moves too; only the data that
        // follows a drop is a drop.
        g_signal_connect(view, "drag-drop",
                         G_CALLBACK(+[](GtkWidget*, GdkDragContext*, gint, gint, guint,
                                        gpointer user) -> gboolean {
                             // Returning FALSE lets the view's own drop handling continue; the
                             // flag only marks the next data as a drop.
                             static_cast<MainWindow*>(user)->drop_pending_ = true;
                             return FALSE;
                         }),
                         self.get());
        g_signal_connect(
            view, "drag-data-received",
            G_CALLBACK(+[](GtkWidget* widget, GdkDragContext* context, gint, gint,
                           GtkSelectionData* data, guint, guint time, gpointer user) {
                auto* me = static_cast<MainWindow*>(user);
                // Data asked for while hovering, with no drop before it, is left to the view.
                if (!me->drop_pending_) return;
                me->drop_pending_ = false;
                auto paths = dropped_paths(data);
                if (paths.empty()) return;  // text and in-page drags stay the page's
                // Files dropped on the window go to the host, never as a navigation to file://.
                g_signal_stop_emission_by_name(widget, "drag-data-received");
                gtk_drag_finish(context, TRUE, FALSE, time);
                if (me->on_files_dropped_) me->on_files_dropped_(std::move(paths));
            }),
            self.get());
    }

    gtk_widget_show_all(window);
    gtk_window_present(self->window_);
    return self;
}

// Disconnecting first keeps on_destroy, and so on_destroyed, from running on an object that is
// being destroyed. A window already gone leaves window_ null.
MainWindow::~MainWindow() {
    if (window_) {
        g_signal_handlers_disconnect_by_data(window_, this);
        gtk_widget_destroy(GTK_WIDGET(window_));
    }
}

// Destruction runs on_destroy, which nulls window_, so a second close does nothing.
void MainWindow::close() {
    if (window_) gtk_widget_destroy(GTK_WIDGET(window_));
}

void MainWindow::on_destroy(GtkWidget*, gpointer data) {
    auto* self = static_cast<MainWindow*>(data);
    self->window_ = nullptr;
    self->view_ = nullptr;
    if (self->on_destroyed_) self->on_destroyed_();
}

void MainWindow::on_inspector_closed(WebKitWebInspector*, gpointer data) {
    static_cast<MainWindow*>(data)->devtools_open_ = false;
}

// devtools_open_ follows this method's own calls, corrected by on_inspector_closed. With no view
// left, the call does nothing.
void MainWindow::toggle_devtools() {
    if (!view_) return;
    WebKitWebInspector* inspector = webkit_web_view_get_inspector(view_);
    if (devtools_open_) {
        webkit_web_inspector_close(inspector);
        devtools_open_ = false;
    } else {
        webkit_web_inspector_show(inspector);
        devtools_open_ = true;
    }
}

// The allocation is in logical pixels, so each value is scaled to device pixels: at scale 2, a
// width of 800 gives 1600.
std::optional<platform::WebviewBounds> MainWindow::bounds() const {
    if (!view_) return std::nullopt;
    GtkAllocation a;
    gtk_widget_get_allocation(GTK_WIDGET(view_), &a);
    const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(view_));
    return platform::WebviewBounds{a.x * scale, a.y * scale, a.width * scale, a.height * scale};
}

}  // namespace platform::gtk
