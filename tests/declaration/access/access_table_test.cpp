/*
 * Tests the access table built from the shipped manifests and grants: which command keys a caller
 * is admitted to and through how many grants, which scopes those grants carry, and that lazily
 * made scope forms are cached under concurrent use. A hand-made grant set checks how denials,
 * windows, webviews and caller contexts combine. The shipped table is built once and shared by
 * every test. The fs scope test compiles path scopes against a temporary directory and removes it
 * at the end.
 */
#include "declaration/access_table.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "shell/scope/path_scope.h"

namespace declaration {
namespace {

// kLocal is a default-constructed origin; kRemote is a non-local page at one https URL, which the
// remote grant's wildcard context below covers.
const CallerOrigin kLocal{};
const CallerOrigin kRemote{false, "https://example.org/page"};

// The function-local static builds the table on first use only, and the language makes that first
// build thread-safe.
const AccessTable& shipped() {
    static const AccessTable table(build_manifests(), shipped_grants());
    return table;
}

// The compile result is dereferenced directly, so each pattern passed here must compile.
scope::Glob label(const char* pattern) {
    return *scope::Glob::compile(pattern, scope::GlobKind::Label);
}

TEST(AccessTableAdmit, ShippedTable) {
    struct Row {
        const char* key;
        const char* window;
        const char* webview;
        bool remote;
        std::size_t grants;  // 0: refused
    } rows[] = {
        {"plugin:store|set", "main", "main", false, 1},
        {"plugin:store|set", "main", "any-webview-label", false, 1},
        {"plugin:fs|mkdir", "main", "main", false, 2},
        {"plugin:opener|open_path", "main", "main", false, 2},
        {"plugin:fs|scope-app-index", "main", "main", false, 1},
        {"plugin:tray|set_title", "main", "main", false, 1},
        {"plugin:app|host_version", "main", "main", false, 1},
        {"plugin:process|restart", "main", "main", false, 0},
        {"plugin:store|set", "main", "main", true, 0},
        {"plugin:store|set", "Main", "main", false, 0},
        {"plugin:store|set", "other", "main", false, 0},
        {"plugin:store|set", "", "main", false, 0},
        {"plugin:store", "main", "main", false, 0},
        {"plugin:store|set|x", "main", "main", false, 0},
        {"plugin:Store|set", "main", "main", false, 0},
        {"greet", "main", "main", false, 0},  // needs no grant, and has none
    };
    // A refused call must give an empty result; otherwise its size is the number of matching
    // grants, e.g. two for "plugin:fs|mkdir". The rows show that window labels match
    // case-sensitively and exactly, that a key needs exactly one "|" after a known service, and
    // that a remote caller is refused a key granted to local pages.
    for (const Row& r : rows) {
        auto admitted = shipped().admit(r.key, r.window, r.webview, r.remote ? kRemote : kLocal);
        if (r.grants == 0) {
            EXPECT_FALSE(admitted) << r.key << " from " << r.window;
        } else {
            ASSERT_TRUE(admitted) << r.key << " from " << r.window;
            EXPECT_EQ(admitted->size(), r.grants) << r.key;
        }
    }
}

TEST(AccessTableAdmit, DeniedWinsAndContextsDecide) {
    CommandGrant local;
    local.windows.push_back(label("main"));
    CommandGrant remote;
    remote.windows.push_back(label("*"));
    remote.context = {false, "https://example.org/*"};
    CommandGrant by_webview;
    by_webview.webviews.push_back(label("view-?"));

    ResolvedGrants g;
    g.allowed["plugin:a|x"] = {local, remote};
    g.allowed["plugin:a|y"] = {local};
    g.denied["plugin:a|y"] = {local};
    g.allowed["plugin:a|z"] = {local};
    g.denied["plugin:a|z"] = {remote};  // denies remote pages only
    g.allowed["plugin:a|w"] = {by_webview};
    AccessTable t({}, std::move(g));

    // Each caller matches exactly one of the two grants on "x", so the size is one; an origin
    // outside the pattern matches neither.
    EXPECT_EQ(t.admit("plugin:a|x", "main", "", kLocal)->size(), 1u);
    EXPECT_EQ(t.admit("plugin:a|x", "other", "", kRemote)->size(), 1u);
    EXPECT_FALSE(t.admit("plugin:a|x", "other", "", CallerOrigin{false, "https://evil.example/"}));
    // On "y" the same grant allows and denies, and the denial wins.
    EXPECT_FALSE(t.admit("plugin:a|y", "main", "", kLocal));
    EXPECT_TRUE(t.admit("plugin:a|z", "main", "", kLocal));
    EXPECT_FALSE(t.admit("plugin:a|z", "main", "", kRemote));
    // The by-webview grant lists no windows, so it admits through the webview label alone:
    // "view-?" takes one character, matching "view-1" but not "view-12", and window "main" does
    // not help.
    EXPECT_TRUE(t.admit("plugin:a|w", "no-window-match", "view-1", kLocal));
    EXPECT_FALSE(t.admit("plugin:a|w", "main", "view-12", kLocal));
}

TEST(AccessTableScopes, CommandAndGlobalScopes) {
    auto open_path = shipped().admit("plugin:opener|open_path", "main", "main", kLocal);
    ASSERT_TRUE(open_path);
    // open_path is admitted by two grants, and the command scope lists their allow values in grant
    // order: the recursive pattern, then the one-level pattern.
    Scope s = shipped().command_scope_for(*open_path);
    std::vector<ScopeValue> expected = {{{"path", "$APPDATA/attachments/**"}},
                                        {{"path", "$APPDATA/attachments/*"}}};
    EXPECT_EQ(s.allow, expected);
    EXPECT_TRUE(s.deny.empty());

    // An empty grant list, and mkdir's grants with no scope id, both give an empty scope.
    Scope none = shipped().command_scope_for({});
    EXPECT_TRUE(none.allow.empty() && none.deny.empty());
    Scope unscoped =
        shipped().command_scope_for(*shipped().admit("plugin:fs|mkdir", "main", "", kLocal));
    EXPECT_TRUE(unscoped.allow.empty());

    // Global scopes are looked up by service name; services with no stored global scope, and the
    // empty name, give an empty scope.
    EXPECT_EQ(shipped().global_scope_for("fs").allow.size(), 21u);
    EXPECT_EQ(shipped().global_scope_for("opener").allow.size(), 4u);
    for (const char* service : {"__app-acl__", "store", ""}) {
        Scope g = shipped().global_scope_for(service);
        EXPECT_TRUE(g.allow.empty() && g.deny.empty()) << service;
    }
}

// Eight threads each make 50 rounds of cached lookups and admits; the counters record how often a
// form is actually made.
TEST(AccessTableScopes, CachesMakeEachFormOnce) {
    AccessTable t({}, shipped_grants());
    std::atomic<int> global_made = 0, command_made = 0;
    auto make_global = [&](const Scope& s) {
        ++global_made;
        return s.allow.size();
    };
    auto make_command = [&](const Scope& s) {
        ++command_made;
        return s.allow.at(0).at("path").get<std::string>();
    };
    std::vector<std::thread> threads;
    for (int i = 0; i < 8; ++i) {
        threads.emplace_back([&] {
            for (int k = 0; k < 50; ++k) {
                EXPECT_EQ(*t.cached_global_scope<std::size_t>("fs", make_global), 21u);
                // Command scope id 2 is the one-level attachments scope, and this form is its
                // first path.
                EXPECT_EQ(*t.cached_command_scope<std::string>(2, make_command),
                          "$APPDATA/attachments/*");
                EXPECT_TRUE(t.admit("plugin:store|get", "main", "main", kLocal));
            }
        });
    }
    for (auto& th : threads) th.join();
    // Threads racing on an empty slot may each make a form; only one is kept and shared.
    auto first = t.cached_global_scope<std::size_t>("fs", make_global);
    EXPECT_EQ(first, t.cached_global_scope<std::size_t>("fs", make_global));
    // The bound of eight is the thread count: once a slot holds a form, later calls reuse it.
    EXPECT_LE(global_made.load(), 8);
    EXPECT_LE(command_made.load(), 8);
    // No command scope has id 7, so the lookup gives null.
    EXPECT_EQ(t.cached_command_scope<std::string>(7, make_command), nullptr);
}

// The stored "fs" list holds its first ten values twice; the scope must not notice.
TEST(AccessTableScopes, RepeatedFsValuesChangeNothing) {
    namespace fs = std::filesystem;
    // The process id keeps parallel test runs out of each other's directory.
    fs::path dir = fs::temp_directory_path() / ("acl-table-" + std::to_string(::getpid()));
    fs::create_directories(dir / "roaming" / "attachments");
    // The resolver maps the five app variables into the temporary tree; any other variable
    // resolves to nothing.
    scope::VariableResolver vars = [&](std::string_view v) -> std::optional<fs::path> {
        if (v == "$APPDATA" || v == "$APPCONFIG") return dir / "roaming";
        if (v == "$APPLOCALDATA" || v == "$APPCACHE") return dir / "local";
        if (v == "$APPLOG") return dir / "local" / "logs";
        return std::nullopt;
    };
    std::vector<std::string> stored, unique;
    // stored keeps all 21 values with their repeats; unique keeps each path once, in first-seen
    // order.
    for (const ScopeValue& v : shipped().global_scope_for("fs").allow) {
        std::string p = v.at("path");
        stored.push_back(p);
        if (std::find(unique.begin(), unique.end(), p) == unique.end()) unique.push_back(p);
    }
    // The 21 stored values come down to 11 distinct paths: the ten app-directory patterns plus the
    // attachments pattern.
    ASSERT_EQ(unique.size(), 11u);
    auto with_repeats = scope::PathScope::compile(stored, {}, vars);
    auto without = scope::PathScope::compile(unique, {}, vars);
    ASSERT_TRUE(with_repeats && without);
    // Repeated values must add no patterns, so both compiled scopes hold the same allow list.
    EXPECT_EQ(with_repeats->allow_patterns(), without->allow_patterns());
    for (fs::path p :
         {dir / "roaming", dir / "roaming" / "tasks.json", dir / "local" / "logs" / "x",
          dir / "roaming" / "attachments" / "u" / "doc.pdf", dir / "elsewhere",
          fs::path("/etc/passwd")}) {
        // The probes cover an app root, a file under it, a log file, a nested attachment, a
        // sibling outside and an absolute system path.
        EXPECT_EQ(with_repeats->is_allowed(p), without->is_allowed(p)) << p;
    }
    EXPECT_TRUE(with_repeats->is_allowed(dir / "roaming" / "tasks.json"));
    EXPECT_FALSE(with_repeats->is_allowed(dir / "elsewhere"));
    fs::remove_all(dir);
}

}  // namespace
}  // namespace declaration
