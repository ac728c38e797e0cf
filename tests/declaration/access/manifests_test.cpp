/*
 * Checks the permission manifests from build_manifests: which manifests exist and in what order,
 * their counts, the naming rule for single-command permissions, the shape of the fs manifest and
 * whether its set members resolve, each default set, and that every shipped grant names a command
 * its service allows. The map is built once into a function-local static and shared by all tests.
 */
#include "declaration/manifests.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "declaration/access_table.h"

namespace declaration {
namespace {

const ManifestMap& manifests() {
    static const ManifestMap m = build_manifests();
    return m;
}

TEST(Manifests, CountsPerManifest) {
    struct Row {
        const char* name;
        std::size_t permissions, sets;
    };
    const Row rows[] = {{"core", 0, 0},           {"core:app", 28, 0},  {"core:event", 8, 0},
                        {"core:image", 10, 0},    {"core:menu", 44, 0}, {"core:path", 16, 0},
                        {"core:resources", 2, 0}, {"core:tray", 22, 0}, {"core:webview", 36, 0},
                        {"core:window", 152, 0},  {"fs", 136, 151},     {"opener", 7, 0},
                        {"store", 28, 0},         {"updater", 8, 0}};
    // The map must hold exactly these fourteen manifests, so an added or missing manifest fails
    // before any row is checked.
    ASSERT_EQ(manifests().size(), std::size(rows));
    std::size_t permissions = 0, sets = 0, scoped = 0;
    auto it = manifests().begin();
    for (const Row& row : rows) {
        ASSERT_EQ(it->first, row.name);  // map order is the insertion order too
        const PermissionManifest& m = it->second;
        EXPECT_EQ(m.permissions.size(), row.permissions) << row.name;
        EXPECT_EQ(m.permission_sets.size(), row.sets) << row.name;
        // Every manifest, core included, has a default set named "default" with an empty
        // description.
        ASSERT_TRUE(m.default_set) << row.name;
        EXPECT_EQ(m.default_set->identifier, "default");
        EXPECT_EQ(m.default_set->description, "");
        EXPECT_FALSE(m.global_scope_schema);
        permissions += m.permissions.size();
        sets += m.permission_sets.size();
        for (const auto& [id, p] : m.permissions) {
            EXPECT_EQ(p.identifier, id);
            // No shipped permission has a description, a deny scope or a platform list.
            EXPECT_FALSE(p.description || p.scope_deny || p.platforms) << id;
            if (p.scope_allow) ++scoped;
        }
        ++it;
    }
    // The permission column sums to 497; all 151 sets belong to fs; 76 permissions carry an allow
    // scope, 75 of them in fs and one in opener.
    EXPECT_EQ(permissions, 497u);
    EXPECT_EQ(sets, 151u);
    EXPECT_EQ(scoped, 76u);
}

TEST(Manifests, SingleCommandPermissionsAreNamedAfterTheirCommand) {
    for (const auto& [name, m] : manifests()) {
        for (const auto& [id, p] : m.permissions) {
            // dashed swaps underscores for dashes, so a lone allow of "read_text_file" must be
            // named "allow-read-text-file".
            auto dashed = [](std::string s) {
                for (char& c : s) c = c == '_' ? '-' : c;
                return s;
            };
            // Only permissions with a single command on one side and no scope are held to the
            // naming rule; the rest may take any name.
            bool only_allow =
                p.allowed_commands.size() == 1 && p.denied_commands.empty() && !p.scope_allow;
            bool only_deny =
                p.denied_commands.size() == 1 && p.allowed_commands.empty() && !p.scope_allow;
            if (only_allow) {
                EXPECT_EQ(id, "allow-" + dashed(p.allowed_commands[0])) << name;
            }
            if (only_deny) {
                EXPECT_EQ(id, "deny-" + dashed(p.denied_commands[0])) << name;
            }
        }
    }
}

TEST(Manifests, FsShapeAndSetMembersResolve) {
    const PermissionManifest& fs = manifests().at("fs");
    int allow_only = 0, deny_only = 0, scope_only = 0, empty = 0, several = 0;
    for (const auto& [id, p] : fs.permissions) {
        bool a = !p.allowed_commands.empty(), d = !p.denied_commands.empty(),
             s = p.scope_allow.has_value();
        // Each fs permission falls in one of four classes by which parts it has; 33 + 25 + 75 + 3
        // = 136, the fs permission count, so no fs permission mixes parts, and the ten with
        // several commands are all allow-only.
        allow_only += a && !d && !s;
        deny_only += d && !a && !s;
        scope_only += s && !a && !d;
        empty += !a && !d && !s;
        several += p.allowed_commands.size() > 1;
    }
    EXPECT_EQ(allow_only, 33);
    EXPECT_EQ(several, 10);
    EXPECT_EQ(deny_only, 25);
    EXPECT_EQ(scope_only, 75);
    EXPECT_EQ(empty, 3);
    EXPECT_EQ(fs.permissions.at("read-all").allowed_commands.size(), 14u);
    EXPECT_EQ(fs.permissions.at("write-all").allowed_commands.size(), 10u);

    // Every fs set has exactly two members, each a permission or another set of the same manifest.
    for (const auto& [id, set] : fs.permission_sets) {
        EXPECT_EQ(set.identifier, id);
        EXPECT_EQ(set.description, "");
        ASSERT_EQ(set.members.size(), 2u) << id;
        EXPECT_TRUE(id.starts_with("allow-") || id == "deny-default") << id;
        for (const std::string& member : set.members) {
            EXPECT_TRUE(fs.permissions.contains(member) || fs.permission_sets.contains(member))
                << id << " -> " << member;
        }
    }
    for (const std::string& member : fs.default_set->members) {
        EXPECT_TRUE(fs.permissions.contains(member) || fs.permission_sets.contains(member))
            << member;
    }
    EXPECT_EQ(fs.permission_sets.at("allow-app-read-recursive").members,
              (std::vector<std::string>{"read-all", "scope-app-recursive"}));
    // The deny half of the default set is made of two permissions with no content at all.
    for (const std::string& member : fs.permission_sets.at("deny-default").members) {
        const Permission& p = fs.permissions.at(member);
        EXPECT_TRUE(p.allowed_commands.empty() && p.denied_commands.empty() && !p.scope_allow);
    }
    const Permission& recursive = fs.permissions.at("scope-app-recursive");
    EXPECT_EQ(recursive.scope_allow->size(), 10u);
    EXPECT_EQ(recursive.scope_allow->at(3), nlohmann::json({{"path", "$APPDATA/**"}}));
    EXPECT_EQ(fs.permissions.at("scope-home-index").scope_allow,
              (std::vector<nlohmann::json>{{{"path", "$HOME"}}}));
    // The allow list holds "scope-app-index" beside "mkdir", matching the granted key
    // "plugin:fs|scope-app-index".
    EXPECT_EQ(fs.permissions.at("create-app-specific-dirs").allowed_commands,
              (std::vector<std::string>{"mkdir", "scope-app-index"}));
}

TEST(Manifests, DefaultSets) {
    using V = std::vector<std::string>;
    // Core's default set names other manifests' defaults as "<manifest>:default".
    EXPECT_EQ(manifests().at("core").default_set->members,
              (V{"core:path:default", "core:event:default", "core:window:default",
                 "core:webview:default", "core:app:default", "core:image:default",
                 "core:resources:default", "core:menu:default", "core:tray:default"}));
    for (const std::string& member : manifests().at("core").default_set->members) {
        // Dropping the eight-character ":default" suffix gives the manifest name, e.g.
        // "core:menu:default" gives "core:menu", which must exist and have a default set.
        std::string module = member.substr(0, member.size() - std::string(":default").size());
        EXPECT_TRUE(manifests().at(module).default_set) << member;
    }
    EXPECT_EQ(manifests().at("core:app").default_set->members,
              (V{"allow-version", "allow-name", "allow-host-version", "allow-identifier",
                 "allow-bundle-type", "allow-register-listener", "allow-remove-listener"}));
    EXPECT_EQ(manifests().at("fs").default_set->members,
              (V{"create-app-specific-dirs", "read-app-specific-dirs-recursive", "deny-default"}));
    EXPECT_EQ(manifests().at("opener").default_set->members,
              (V{"allow-open-url", "allow-reveal-item-in-dir", "allow-default-urls"}));
    EXPECT_EQ(manifests().at("updater").default_set->members,
              (V{"allow-check", "allow-download", "allow-install", "allow-download-and-install"}));
    EXPECT_EQ(manifests().at("core:window").default_set->members.size(), 26u);
    EXPECT_EQ(manifests().at("store").default_set->members.size(), 14u);
    for (const auto& [name, m] : manifests()) {
        // Core is skipped because its members name other manifests, not its own permissions or
        // sets.
        if (name == "core") continue;
        for (const std::string& member : m.default_set->members) {
            EXPECT_TRUE(m.permissions.contains(member) || m.permission_sets.contains(member))
                << name << " -> " << member;
        }
    }
    std::vector<nlohmann::json> urls;
    for (const char* u : {"mailto:*", "tel:*", "http://*", "https://*"})
        urls.push_back({{"url", u}});
    EXPECT_EQ(manifests().at("opener").permissions.at("allow-default-urls").scope_allow, urls);
}

TEST(Manifests, EveryGrantedCommandIsInItsServiceVocabulary) {
    // The service is looked up by bare name first, then with a "core:" prefix: "plugin:store|set"
    // finds "store", "plugin:window|title" finds "core:window".
    for (const auto& [key, grants] : shipped_grants().allowed) {
        std::string service = key.substr(7, key.find('|') - 7);
        std::string command = key.substr(key.find('|') + 1);
        auto m = manifests().find(service);
        if (m == manifests().end()) m = manifests().find("core:" + service);
        ASSERT_NE(m, manifests().end()) << key;
        bool allowed = false;
        for (const auto& [id, p] : m->second.permissions) {
            // A command counts as known if any permission's allow list names it; deny lists and
            // sets are not consulted.
            for (const std::string& c : p.allowed_commands) allowed = allowed || c == command;
        }
        EXPECT_TRUE(allowed) << key;
    }
}

}  // namespace
}  // namespace declaration
