/*
 * Builds the permission manifests for every service and gathers them into one map keyed by service
 * name. Most services come from a CommandManifest table: command_manifest turns each listed
 * command into an "allow-" and a "deny-" permission, and makes a default set of the allow
 * permissions for the default commands. The core manifest holds only a default set that names each
 * core module's default. The opener adds a URL scope permission, and the fs manifest comes from
 * its own builder. Every permission insertion goes through inserted, which keeps the first entry
 * under an identifier and lets later calls overwrite only the field they set.
 */
#include "declaration/manifests.h"

#include <utility>

#include "declaration/manifests_build.h"

namespace declaration {

// Copies the prefix, adds '-', then copies the command with each '_' turned into '-'; for example
// ("allow", "set_app_theme") gives "allow-set-app-theme". An empty command gives the prefix
// followed by a lone dash.
std::string command_permission(std::string_view prefix, std::string_view command) {
    std::string out(prefix);
    out += '-';
    for (char c : command) out += c == '_' ? '-' : c;
    return out;
}

// The description is always the empty string, and members keep the order given.
PermissionSet make_set(std::string identifier, std::vector<std::string> members) {
    return PermissionSet{std::move(identifier), "", std::move(members)};
}

// Copies each string_view into a std::string and delegates, so the set owns its member names.
PermissionSet make_set(std::string identifier, Names members) {
    return make_set(std::move(identifier),
                    std::vector<std::string>(members.begin(), members.end()));
}

namespace {

// Emplaces a Permission holding only its identifier and returns a reference to the map entry.
// std::map::emplace never replaces an existing key, so a second call with the same identifier
// returns the first entry; the caller's assignment then overwrites that one field and leaves the
// rest as it was.
Permission& inserted(PermissionManifest& manifest, std::string identifier) {
    Permission p;
    // Copied in its own statement before the move on the next line, so both the stored Permission
    // and its map key hold the identifier.
    p.identifier = identifier;
    return manifest.permissions.emplace(std::move(identifier), std::move(p)).first->second;
}

}  // namespace

// Adds a permission with no commands and no scope, such as the placeholders the fs deny-default
// set names.
void add_permission(PermissionManifest& manifest, std::string identifier) {
    inserted(manifest, std::move(identifier));
}

void add_allow(PermissionManifest& manifest, std::string identifier,
               std::vector<std::string> commands) {
    inserted(manifest, std::move(identifier)).allowed_commands = std::move(commands);
}

void add_deny(PermissionManifest& manifest, std::string identifier,
              std::vector<std::string> commands) {
    inserted(manifest, std::move(identifier)).denied_commands = std::move(commands);
}

void add_scope(PermissionManifest& manifest, std::string identifier,
               std::vector<nlohmann::json> allow) {
    inserted(manifest, std::move(identifier)).scope_allow = std::move(allow);
}

// For each command adds two single-command permissions; for example "emit_to" gives
// "allow-emit-to" allowing ["emit_to"] and "deny-emit-to" denying it. A command repeated in the
// list reuses the same two entries.
void add_command_pairs(PermissionManifest& manifest, Names commands) {
    for (std::string_view command : commands) {
        add_allow(manifest, command_permission("allow", command), {std::string(command)});
        add_deny(manifest, command_permission("deny", command), {std::string(command)});
    }
}

namespace {

// A service's commands: those its default set allows, in the set's order, then the others.
struct CommandManifest {
    // Service name, used as the key in the map build_manifests returns, such as "core:window".
    std::string_view name;
    // Commands whose allow permission goes into the default set.
    Names defaults;
    // Commands that get allow and deny permissions but stay out of the default set.
    Names others;
};

// clang-format off
const CommandManifest kCoreModules[] = {
    {"core:app",
     {"version", "name", "host_version", "identifier", "bundle_type", "register_listener",
      "remove_listener"},
     {"app_show", "app_hide", "default_window_icon", "set_app_theme", "set_dock_visibility",
      "fetch_data_store_identifiers", "remove_data_store"}},
    {"core:event", {"listen", "unlisten", "emit", "emit_to"}, {}},
    {"core:image", {"new", "from_bytes", "from_path", "rgba", "size"}, {}},
    {"core:menu",
     {"new", "append", "prepend", "insert", "remove", "remove_at", "items", "get", "popup",
      "create_default", "set_as_app_menu", "set_as_window_menu", "text", "set_text", "is_enabled",
      "set_enabled", "set_accelerator", "set_as_windows_menu_for_nsapp",
      "set_as_help_menu_for_nsapp", "is_checked", "set_checked", "set_icon"},
     {}},
    {"core:path",
     {"resolve_directory", "resolve", "normalize", "join", "dirname", "extname", "basename",
      "is_absolute"},
     {}},
    {"core:resources", {"close"}, {}},
    {"core:tray",
     {"new", "get_by_id", "remove_by_id", "set_icon", "set_menu", "set_tooltip", "set_title",
      "set_visible", "set_temp_dir_path", "set_icon_as_template", "set_show_menu_on_left_click"},
     {}},
    {"core:webview",
     {"get_all_webviews", "webview_position", "webview_size", "internal_toggle_devtools"},
     {"create_webview", "create_webview_window", "webview_close", "webview_show", "webview_hide",
      "set_webview_size", "set_webview_position", "set_webview_focus", "set_webview_zoom",
      "set_webview_background_color", "set_webview_auto_resize", "reparent",
      "clear_all_browsing_data", "print"}},
    {"core:window",
     {"get_all_windows", "scale_factor", "inner_position", "outer_position", "inner_size",
      "outer_size", "is_fullscreen", "is_minimized", "is_maximized", "is_focused", "is_decorated",
      "is_resizable", "is_maximizable", "is_minimizable", "is_closable", "is_visible",
      "is_enabled", "title", "current_monitor", "primary_monitor", "monitor_from_point",
      "available_monitors", "cursor_position", "theme", "is_always_on_top",
      "internal_toggle_maximize"},
     {"create", "center", "close", "destroy", "minimize", "unminimize", "maximize", "unmaximize",
      "toggle_maximize", "show", "hide", "set_focus", "set_focusable", "set_title", "set_size",
      "set_min_size", "set_max_size", "set_size_constraints", "set_position", "set_resizable",
      "set_maximizable", "set_minimizable", "set_closable", "set_decorations", "set_shadow",
      "set_always_on_top", "set_always_on_bottom", "set_fullscreen", "set_simple_fullscreen",
      "set_icon", "set_skip_taskbar", "set_cursor_grab", "set_cursor_visible", "set_cursor_icon",
      "set_cursor_position", "set_ignore_cursor_events", "start_dragging",
      "start_resize_dragging", "request_user_attention", "set_progress_bar", "set_effects",
      "set_enabled", "set_content_protected", "set_visible_on_all_workspaces",
      "set_title_bar_style", "set_theme", "set_background_color", "set_badge_count",
      "set_badge_label", "set_overlay_icon"}},
};

// Store and updater have no other commands, so every one of their commands is in the default set.
const CommandManifest kStore = {
    "store",
    {"load", "get_store", "set", "get", "has", "delete", "clear", "reset", "keys", "values",
     "entries", "length", "reload", "save"},
    {}};

const CommandManifest kUpdater = {
    "updater", {"check", "download", "install", "download_and_install"}, {}};
// clang-format on

constexpr std::string_view kOpenerUrls[] = {"mailto:*", "tel:*", "http://*", "https://*"};

// For core:event the default set becomes allow-listen, allow-unlisten, allow-emit, allow-emit-to,
// in that order. The permissions map gets eight entries, an allow and a deny for each of the four
// commands. Both lists pass through add_command_pairs, so every listed command gets its pair, but
// only the defaults reach the set.
PermissionManifest command_manifest(const CommandManifest& m) {
    PermissionManifest out;
    std::vector<std::string> members;
    for (std::string_view c : m.defaults) members.push_back(command_permission("allow", c));
    out.default_set = make_set("default", std::move(members));
    add_command_pairs(out, m.defaults);
    add_command_pairs(out, m.others);
    return out;
}

// Adds no permissions of its own. Each default-set member joins a module manifest's key with that
// manifest's set, for example "core:path:default".
PermissionManifest core_manifest() {
    PermissionManifest out;
    // The core modules' default sets, in the order the core default grants them.
    std::vector<std::string> members;
    for (std::string_view module :
         {"path", "event", "window", "webview", "app", "image", "resources", "menu", "tray"}) {
        members.push_back("core:" + std::string(module) + ":default");
    }
    out.default_set = make_set("default", std::move(members));
    return out;
}

// The default set names two single-command allow permissions plus allow-default-urls, the scope
// permission added below; allow-open-path exists but stays out of the set.
PermissionManifest opener_manifest() {
    PermissionManifest out;
    out.default_set =
        make_set("default", {"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"});
    add_command_pairs(out, {"open_path", "open_url", "reveal_item_in_dir"});
    std::vector<nlohmann::json> urls;
    for (std::string_view url : kOpenerUrls) urls.push_back({{"url", std::string(url)}});
    add_scope(out, "allow-default-urls", std::move(urls));
    return out;
}

}  // namespace

// std::map keeps the keys sorted by name, not in the order of the calls here, and emplace ignores
// a repeated name, keeping the first manifest.
ManifestMap build_manifests() {
    ManifestMap out;
    out.emplace("core", core_manifest());
    for (const CommandManifest& m : kCoreModules)
        out.emplace(std::string(m.name), command_manifest(m));
    out.emplace("fs", fs_manifest());
    out.emplace("opener", opener_manifest());
    out.emplace(std::string(kStore.name), command_manifest(kStore));
    out.emplace(std::string(kUpdater.name), command_manifest(kUpdater));
    return out;
}

}  // namespace declaration
