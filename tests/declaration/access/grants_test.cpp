#include <gtest/gtest.h>

#include <cstddef>
#include <string>

#include "declaration/access_table.h"

namespace declaration {
namespace {

TEST(ShippedGrants, KeysAndGrantCounts) {
    ResolvedGrants g = shipped_grants();
    std::size_t grants = 0;
    std::map<std::string, std::size_t> per_service;
    for (const auto& [key, list] : g.allowed) {
        ASSERT_FALSE(list.empty()) << key;
        grants += list.size();
        ASSERT_TRUE(key.starts_with("plugin:")) << key;
        ++per_service[key.substr(7, key.find('|') - 7)];
        for (const CommandGrant& grant : list) {
            ASSERT_EQ(grant.windows.size(), 1u);
            EXPECT_EQ(grant.windows[0].text(), "main");
            EXPECT_TRUE(grant.webviews.empty());
            EXPECT_TRUE(grant.context.local);
        }
    }
    EXPECT_EQ(g.allowed.size(), 135u);
    EXPECT_EQ(grants, 143u);
    EXPECT_TRUE(g.denied.empty());
    EXPECT_FALSE(g.own_command_check);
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
        if (list.size() == 2) ++doubled;
        for (const CommandGrant& grant : list) {
            if (key != "plugin:opener|open_path") {
                EXPECT_FALSE(grant.scope_id) << key;
            }
        }
    }
    EXPECT_EQ(doubled, 8u);
    EXPECT_EQ(g.allowed.at("plugin:fs|mkdir").size(), 2u);
    const auto& open_path = g.allowed.at("plugin:opener|open_path");
    ASSERT_EQ(open_path.size(), 2u);
    EXPECT_EQ(open_path[0].scope_id, 1u);
    EXPECT_EQ(open_path[1].scope_id, 2u);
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
    EXPECT_EQ(fs.allow[20], ScopeValue({{"path", "$APPDATA/attachments/**"}}));
    const Scope& opener = g.global_scopes.at("opener");
    std::vector<ScopeValue> urls;
    for (const char* u : {"mailto:*", "tel:*", "http://*", "https://*"}) {
        urls.push_back({{"url", u}});
    }
    EXPECT_EQ(opener.allow, urls);
    EXPECT_TRUE(opener.deny.empty());
}

}  // namespace
}  // namespace declaration
