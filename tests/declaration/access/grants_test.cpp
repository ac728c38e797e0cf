/*
 * Pins down the shipped grant set exactly: each allowed command key with its grant count, the
 * per-service totals, which keys carry two grants, the command scopes on opener's open_path
 * grants, and the two global scopes in their stored order. Each shipped grant must name only
 * window "main", no webviews and a local context; there are no denials, and own_command_check is
 * false. Adding, renaming or moving a grant changes at least one of these counts or maps and
 * fails.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <map>
#include <string>

#include "declaration/access_table.h"

namespace declaration {
namespace {

// Every granted command key with its number of grants, so that a key granted under another
// name, or a grant moved from one key to another, fails.
// clang-format off
const std::map<std::string, std::size_t> kGrantedKeys = {
    {"plugin:app|bundle_type", 1}, {"plugin:app|host_version", 1}, {"plugin:app|identifier", 1},
    {"plugin:app|name", 1}, {"plugin:app|register_listener", 1},
    {"plugin:app|remove_listener", 1}, {"plugin:app|version", 1},
    {"plugin:event|emit", 1}, {"plugin:event|emit_to", 1}, {"plugin:event|listen", 1},
    {"plugin:event|unlisten", 1},
    {"plugin:fs|copy_file", 1}, {"plugin:fs|create", 1}, {"plugin:fs|exists", 2},
    {"plugin:fs|fstat", 1}, {"plugin:fs|ftruncate", 1}, {"plugin:fs|lstat", 1},
    {"plugin:fs|mkdir", 2}, {"plugin:fs|open", 1}, {"plugin:fs|read", 1},
    {"plugin:fs|read_dir", 2}, {"plugin:fs|read_file", 2}, {"plugin:fs|read_text_file", 2},
    {"plugin:fs|read_text_file_lines", 2}, {"plugin:fs|read_text_file_lines_next", 2},
    {"plugin:fs|remove", 1}, {"plugin:fs|rename", 1}, {"plugin:fs|scope-app-index", 1},
    {"plugin:fs|scope-app-recursive", 1}, {"plugin:fs|seek", 1}, {"plugin:fs|stat", 1},
    {"plugin:fs|truncate", 1}, {"plugin:fs|unwatch", 1}, {"plugin:fs|watch", 1},
    {"plugin:fs|write", 1}, {"plugin:fs|write_file", 1}, {"plugin:fs|write_text_file", 1},
    {"plugin:image|from_bytes", 1}, {"plugin:image|from_path", 1}, {"plugin:image|new", 1},
    {"plugin:image|rgba", 1}, {"plugin:image|size", 1},
    {"plugin:menu|append", 1}, {"plugin:menu|create_default", 1}, {"plugin:menu|get", 1},
    {"plugin:menu|insert", 1}, {"plugin:menu|is_checked", 1}, {"plugin:menu|is_enabled", 1},
    {"plugin:menu|items", 1}, {"plugin:menu|new", 1}, {"plugin:menu|popup", 1},
    {"plugin:menu|prepend", 1}, {"plugin:menu|remove", 1}, {"plugin:menu|remove_at", 1},
    {"plugin:menu|set_accelerator", 1}, {"plugin:menu|set_as_app_menu", 1},
    {"plugin:menu|set_as_help_menu_for_nsapp", 1}, {"plugin:menu|set_as_window_menu", 1},
    {"plugin:menu|set_as_windows_menu_for_nsapp", 1}, {"plugin:menu|set_checked", 1},
    {"plugin:menu|set_enabled", 1}, {"plugin:menu|set_icon", 1}, {"plugin:menu|set_text", 1},
    {"plugin:menu|text", 1},
    {"plugin:opener|open_path", 2}, {"plugin:opener|open_url", 1},
    {"plugin:opener|reveal_item_in_dir", 1},
    {"plugin:path|basename", 1}, {"plugin:path|dirname", 1}, {"plugin:path|extname", 1},
    {"plugin:path|is_absolute", 1}, {"plugin:path|join", 1}, {"plugin:path|normalize", 1},
    {"plugin:path|resolve", 1}, {"plugin:path|resolve_directory", 1},
    {"plugin:resources|close", 1},
    {"plugin:store|clear", 1}, {"plugin:store|delete", 1}, {"plugin:store|entries", 1},
    {"plugin:store|get", 1}, {"plugin:store|get_store", 1}, {"plugin:store|has", 1},
    {"plugin:store|keys", 1}, {"plugin:store|length", 1}, {"plugin:store|load", 1},
    {"plugin:store|reload", 1}, {"plugin:store|reset", 1}, {"plugin:store|save", 1},
    {"plugin:store|set", 1}, {"plugin:store|values", 1},
    {"plugin:tray|get_by_id", 1}, {"plugin:tray|new", 1}, {"plugin:tray|remove_by_id", 1},
    {"plugin:tray|set_icon", 1}, {"plugin:tray|set_icon_as_template", 1},
    {"plugin:tray|set_menu", 1}, {"plugin:tray|set_show_menu_on_left_click", 1},
    {"plugin:tray|set_temp_dir_path", 1}, {"plugin:tray|set_title", 1},
    {"plugin:tray|set_tooltip", 1}, {"plugin:tray|set_visible", 1},
    {"plugin:updater|check", 1}, {"plugin:updater|download", 1},
    {"plugin:updater|download_and_install", 1}, {"plugin:updater|install", 1},
    {"plugin:webview|get_all_webviews", 1}, {"plugin:webview|internal_toggle_devtools", 1},
    {"plugin:webview|webview_position", 1}, {"plugin:webview|webview_size", 1},
    {"plugin:window|available_monitors", 1}, {"plugin:window|current_monitor", 1},
    {"plugin:window|cursor_position", 1}, {"plugin:window|get_all_windows", 1},
    {"plugin:window|inner_position", 1}, {"plugin:window|inner_size", 1},
    {"plugin:window|internal_toggle_maximize", 1}, {"plugin:window|is_always_on_top", 1},
    {"plugin:window|is_closable", 1}, {"plugin:window|is_decorated", 1},
    {"plugin:window|is_enabled", 1}, {"plugin:window|is_focused", 1},
    {"plugin:window|is_fullscreen", 1}, {"plugin:window|is_maximizable", 1},
    {"plugin:window|is_maximized", 1}, {"plugin:window|is_minimizable", 1},
    {"plugin:window|is_minimized", 1}, {"plugin:window|is_resizable", 1},
    {"plugin:window|is_visible", 1}, {"plugin:window|monitor_from_point", 1},
    {"plugin:window|outer_position", 1}, {"plugin:window|outer_size", 1},
    {"plugin:window|primary_monitor", 1}, {"plugin:window|scale_factor", 1},
    {"plugin:window|theme", 1}, {"plugin:window|title", 1},
};
// clang-format on

TEST(ShippedGrants, KeysAndGrantCounts) {
    ResolvedGrants g = shipped_grants();
    std::size_t grants = 0;
    std::map<std::string, std::size_t> per_service;
    std::map<std::string, std::size_t> granted;
    // Keys have the form "plugin:<service>|<command>"; the service is the text between the
    // seven-character prefix and the first "|", so "plugin:fs|mkdir" counts toward "fs".
    for (const auto& [key, list] : g.allowed) {
        // An empty list would put a key under allowed with no grant that could admit it, so every
        // list must hold at least one grant.
        ASSERT_FALSE(list.empty()) << key;
        grants += list.size();
        granted[key] = list.size();
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        ++per_service[key.substr(7, key.find('|') - 7)];
        for (const CommandGrant& grant : list) {
            // Each grant carries exactly one window pattern, and its text is "main".
            ASSERT_EQ(grant.windows.size(), 1u);
            EXPECT_EQ(grant.windows[0].text(), "main");
            EXPECT_TRUE(grant.webviews.empty());
            EXPECT_TRUE(grant.context.local);
        }
    }
    EXPECT_EQ(granted, kGrantedKeys);
    // 135 keys carry 143 grants: the eight keys with two grants add the extra eight.
    EXPECT_EQ(g.allowed.size(), 135u);
    EXPECT_EQ(grants, 143u);
    EXPECT_TRUE(g.denied.empty());
    EXPECT_FALSE(g.own_command_check);
    // The per-service totals add up to 135, the same as the key count, so every key falls under
    // exactly one of these thirteen services.
    const std::map<std::string, std::size_t> expected = {
        {"app", 7},     {"event", 4},   {"fs", 26},       {"image", 5},  {"menu", 22},
        {"opener", 3},  {"path", 8},    {"resources", 1}, {"store", 14}, {"tray", 11},
        {"updater", 4}, {"webview", 4}, {"window", 26}};
    EXPECT_EQ(per_service, expected);
}

TEST(ShippedGrants, DoubleGrantsAndCommandScopes) {
    ResolvedGrants g = shipped_grants();
    std::size_t doubled = 0;
    for (const auto& [key, list] : g.allowed) {
        // The doubled keys are seven fs commands and opener's open_path, eight in all.
        if (list.size() == 2) ++doubled;
        for (const CommandGrant& grant : list) {
            // Only open_path's grants carry a scope id; a scope id on any other key fails.
            if (key != "plugin:opener|open_path") {
                EXPECT_FALSE(grant.scope_id) << key;
            }
        }
    }
    EXPECT_EQ(doubled, 8u);
    EXPECT_EQ(g.allowed.at("plugin:fs|mkdir").size(), 2u);
    const auto& open_path = g.allowed.at("plugin:opener|open_path");
    ASSERT_EQ(open_path.size(), 2u);
    // The ids index command_scopes: id 1 holds the recursive "**" attachments pattern, id 2 the
    // one-level "*" pattern.
    EXPECT_EQ(open_path[0].scope_id, 1u);
    EXPECT_EQ(open_path[1].scope_id, 2u);
    // command_scopes holds exactly these two entries, one per open_path grant.
    ASSERT_EQ(g.command_scopes.size(), 2u);
    const ScopeValue recursive = {{"path", "$APPDATA/attachments/**"}};
    const ScopeValue children = {{"path", "$APPDATA/attachments/*"}};
    EXPECT_EQ(g.command_scopes.at(1).allow, std::vector<ScopeValue>{recursive});
    EXPECT_EQ(g.command_scopes.at(2).allow, std::vector<ScopeValue>{children});
    EXPECT_TRUE(g.command_scopes.at(1).deny.empty());
    EXPECT_TRUE(g.allowed.contains("plugin:app|host_version"));
}

TEST(ShippedGrants, GlobalScopesInStoredOrder) {
    ResolvedGrants g = shipped_grants();
    // Only fs and opener have global scopes.
    ASSERT_EQ(g.global_scopes.size(), 2u);
    const Scope& fs = g.global_scopes.at("fs");
    ASSERT_EQ(fs.allow.size(), 21u);
    EXPECT_TRUE(fs.deny.empty());
    const char* first_ten[] = {"$APPCONFIG",    "$APPCONFIG/**",    "$APPDATA",  "$APPDATA/**",
                               "$APPLOCALDATA", "$APPLOCALDATA/**", "$APPCACHE", "$APPCACHE/**",
                               "$APPLOG",       "$APPLOG/**"};
    for (std::size_t i = 0; i < 20; ++i) {
        EXPECT_EQ(fs.allow[i], ScopeValue({{"path", first_ten[i % 10]}})) << i;
    }
    // The 21st and last value is the recursive attachments pattern.
    EXPECT_EQ(fs.allow[20], ScopeValue({{"path", "$APPDATA/attachments/**"}}));
    const Scope& opener = g.global_scopes.at("opener");
    std::vector<ScopeValue> urls;
    // The URL patterns are compared as a vector, so their order is part of what is checked.
    for (const char* u : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        urls.push_back({{"url", u}});
    }
    EXPECT_EQ(opener.allow, urls);
    EXPECT_TRUE(opener.deny.empty());
}

}  // namespace
}  // namespace declaration
