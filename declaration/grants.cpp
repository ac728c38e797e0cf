/*
 * Builds the permission set the page ships with: one grant per listed service command, each bound
 * to windows labelled "main", plus the scopes those grants refer to. Keys take the form
 * "plugin:<service>|<command>". Keys in kTwiceGranted get two identical grants. open_path gets two
 * grants that differ only in the command scope they point to.
 */
#include <initializer_list>
#include <stdexcept>
#include <string>
#include <string_view>

#include "declaration/access_table.h"

namespace declaration {

namespace {

struct ServiceCommands {
    std::string_view service;
    std::initializer_list<std::string_view> commands;
};

// Every command the page may call, by service. The name "host_version" is the one this shell
// gives the command that answers its own version.
// clang-format off
const ServiceCommands kGranted[] = {
    {"app", {
        "bundle_type", "host_version", "identifier", "name", "register_listener", "remove_listener",
        "version"}},
    {"event", {"emit", "emit_to", "listen", "unlisten"}},
    {"fs", {
        "copy_file", "create", "exists", "fstat", "ftruncate", "lstat", "mkdir", "open", "read",
        "read_dir", "read_file", "read_text_file", "read_text_file_lines",
        "read_text_file_lines_next", "remove", "rename", "scope-app-index", "scope-app-recursive",
        "seek", "stat", "truncate", "unwatch", "watch", "write", "write_file", "write_text_file"}},
    {"image", {"from_bytes", "from_path", "new", "rgba", "size"}},
    {"menu", {
        "append", "create_default", "get", "insert", "is_checked", "is_enabled", "items", "new",
        "popup", "prepend", "remove", "remove_at", "set_accelerator", "set_as_app_menu",
        "set_as_help_menu_for_nsapp", "set_as_window_menu", "set_as_windows_menu_for_nsapp",
        "set_checked", "set_enabled", "set_icon", "set_text", "text"}},
    {"opener", {"open_path", "open_url", "reveal_item_in_dir"}},
    {"path", {
        "basename", "dirname", "extname", "is_absolute", "join", "normalize", "resolve",
        "resolve_directory"}},
    {"resources", {"close"}},
    {"store", {
        "clear", "delete", "entries", "get", "get_store", "has", "keys", "length", "load", "reload",
        "reset", "save", "set", "values"}},
    {"tray", {
        "get_by_id", "new", "remove_by_id", "set_icon", "set_icon_as_template", "set_menu",
        "set_show_menu_on_left_click", "set_temp_dir_path", "set_title", "set_tooltip",
        "set_visible"}},
    {"updater", {"check", "download", "download_and_install", "install"}},
    {"webview", {
        "get_all_webviews", "internal_toggle_devtools", "webview_position", "webview_size"}},
    {"window", {
        "available_monitors", "current_monitor", "cursor_position", "get_all_windows",
        "inner_position", "inner_size", "internal_toggle_maximize", "is_always_on_top",
        "is_closable",
        "is_decorated", "is_enabled", "is_focused", "is_fullscreen", "is_maximizable",
        "is_maximized",
        "is_minimizable", "is_minimized", "is_resizable", "is_visible", "monitor_from_point",
        "outer_position", "outer_size", "primary_monitor", "scale_factor", "theme", "title"}},
};
// clang-format on

// Keys granted twice over: two permissions of the file-system service reach the same command.
constexpr std::string_view kTwiceGranted[] = {
    "plugin:fs|exists",
    "plugin:fs|mkdir",
    "plugin:fs|read_dir",
    "plugin:fs|read_file",
    "plugin:fs|read_text_file",
    "plugin:fs|read_text_file_lines",
    "plugin:fs|read_text_file_lines_next",
};

constexpr std::string_view kOpenPathKey = "plugin:opener|open_path";

constexpr std::string_view kAppDirectories[] = {"$APPCONFIG", "$APPDATA", "$APPLOCALDATA",
                                                "$APPCACHE", "$APPLOG"};

// Wraps a pattern as a one-field scope value named "path".
ScopeValue path_value(std::string pattern) {
    return ScopeValue{{"path", std::move(pattern)}};
}

Scope fs_global_scope() {
    Scope s;
    // Two rounds list each directory pattern twice: 5 directories times 2 patterns times 2 rounds
    // gives 20 entries, and the attachments pattern makes 21.
    for (int round = 0; round < 2; ++round) {
        for (std::string_view dir : kAppDirectories) {
            s.allow.push_back(path_value(std::string(dir)));
            s.allow.push_back(path_value(std::string(dir) + "/**"));
        }
    }
    s.allow.push_back(path_value("$APPDATA/attachments/**"));
    return s;
}

Scope opener_global_scope() {
    Scope s;
    // Four URL patterns, each under the field "url".
    for (const char* url : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        s.allow.push_back(ScopeValue{{"url", url}});
    }
    return s;
}

}  // namespace

ResolvedGrants shipped_grants() {
    // A failed compile throws std::runtime_error. When this runs from build_access_table, that
    // error is handed to panic_unwrap there.
    auto main_window = scope::Glob::compile("main", scope::GlobKind::Label);
    if (!main_window) throw std::runtime_error(main_window.error());
    // Every grant made below is a copy of this one, so all of them are limited to the main window.
    CommandGrant grant;
    grant.windows.push_back(*main_window);

    ResolvedGrants out;
    for (const ServiceCommands& s : kGranted) {
        for (std::string_view command : s.commands) {
            // For example, service "fs" and command "mkdir" give "plugin:fs|mkdir".
            std::string key = "plugin:" + std::string(s.service) + "|" + std::string(command);
            // operator[] creates the empty list on first use of a key.
            auto& grants = out.allowed[key];
            // open_path gets one grant for scope 1 and one for scope 2, and skips both the plain
            // grant and the twice-granted check.
            if (key == kOpenPathKey) {
                for (std::uint64_t id : {1, 2}) {
                    grants.push_back(grant);
                    grants.back().scope_id = id;
                }
                continue;
            }
            grants.push_back(grant);
            // A key listed in kTwiceGranted gets a second identical grant, so "plugin:fs|mkdir"
            // ends with two.
            for (std::string_view twice : kTwiceGranted) {
                if (key == twice) grants.push_back(grant);
            }
        }
    }
    // Scope 1 allows everything under the attachments folder at any depth with "**", and scope 2
    // only its direct entries with "*". These are the ids given to the two open_path grants.
    out.command_scopes[1].allow.push_back(path_value("$APPDATA/attachments/**"));
    out.command_scopes[2].allow.push_back(path_value("$APPDATA/attachments/*"));
    out.global_scopes["fs"] = fs_global_scope();
    out.global_scopes["opener"] = opener_global_scope();
    return out;
}

}  // namespace declaration
