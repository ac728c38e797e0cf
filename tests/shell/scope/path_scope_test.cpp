/*
 * Tests PathScope, which replaces a leading variable in each allow and deny glob with the
 * directory a resolver returns, then answers is_allowed and is_forbidden. Each fixture test works
 * in a canonical temporary root holding the data directory with nested attachments, a sibling
 * whose name merely extends the data directory's name, and an outside directory. The tests cover
 * .. and repeated separators, links judged by their targets, deny over allow, patterns dropped for
 * unresolved variables, duplicate and canonical pattern forms, paths added at run time, and
 * Windows text rules.
 */
#include "shell/scope/path_scope.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace scope {
namespace {

namespace fs = std::filesystem;

class PathScopeTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp replaces the six X's in place, so the string's own buffer is passed; canonical
        // resolves any link in the temp path so it compares equal to resolved paths.
        std::string tmpl = (fs::temp_directory_path() / "acl-scope-XXXXXX").string();
        ASSERT_NE(mkdtemp(tmpl.data()), nullptr);
        root = fs::canonical(tmpl);
        appdata = root / "org.brondaxe.velquist";
        fs::create_directories(appdata / "attachments" / "u1");
        // A sibling whose name begins with the data directory's name, to catch matching on a raw
        // text prefix.
        fs::create_directories(root / "org.brondaxe.velquist-evil");
        fs::create_directories(root / "outside");
        touch(appdata / "tasks.json");
        touch(appdata / "attachments" / "u1" / "doc.pdf");
        touch(root / "org.brondaxe.velquist-evil" / "x");
        touch(root / "outside" / "secret");
        // A directory literally named %2e%2e, so the rows below test a real path.
        fs::create_directories(appdata / "attachments" / "%2e%2e");
        touch(appdata / "attachments" / "%2e%2e" / "x");
    }
    void TearDown() override { fs::remove_all(root); }

    static void touch(const fs::path& p) { std::ofstream(p) << "x"; }

    VariableResolver vars() const {
        // Only $APPDATA resolves; any other name gives nullopt, which drops that pattern.
        return [dir = appdata](std::string_view name) -> std::optional<fs::path> {
            if (name == "$APPDATA") return dir;
            return std::nullopt;
        };
    }
    // A failed compile fails the test but still returns an empty scope, so every row of the table
    // runs and reports.
    PathScope compile(std::vector<std::string> allow, std::vector<std::string> deny = {}) const {
        auto s = PathScope::compile(allow, deny, vars());
        EXPECT_TRUE(s) << (s ? "" : s.error());
        return s ? std::move(*s) : PathScope{};
    }

    fs::path root, appdata;
};

struct Check {
    std::string path;  // relative to the temporary root unless absolute
    bool allowed;
};

void expect_checks(const PathScope& scope, const fs::path& root,
                   std::initializer_list<Check> table) {
    for (const Check& c : table) {
        fs::path p = c.path.starts_with('/') ? fs::path(c.path) : root / c.path;
        EXPECT_EQ(scope.is_allowed(p), c.allowed) << p;
    }
}

TEST_F(PathScopeTest, AppDataDirectoryAndEverythingBelow) {
    PathScope s = compile({"$APPDATA", "$APPDATA/**", "$APPDATA/attachments/**"});
    const std::string a = "org.brondaxe.velquist";
    // Rows with .. are resolved before matching: attachments/../../outside/secret leaves the data
    // directory and is refused whether or not the target exists, while attachments/../tasks.json
    // comes back in and is allowed.
    expect_checks(s, root,
                  {
                      {a, true},  // the directory itself, by its own pattern
                      {a + "/tasks.json", true},
                      {a + "/settings.json", true},  // not there yet
                      {a + "/attachments/u1/doc.pdf", true},
                      {a + "/attachments/u2/new/deeper.txt", true},
                      {a + "/./attachments//u1/doc.pdf", true},
                      {a + "-evil", false},
                      {a + "-evil/x", false},
                      {"outside/secret", false},
                      {root.parent_path().string(), false},
                      {"/etc/passwd", false},
                      {a + "/attachments/../../outside/secret", false},
                      {a + "/attachments/../../outside/new", false},
                      {a + "/missing/../../outside/new", false},
                      {a + "/attachments/u1/../../../" + a + "-evil/x", false},
                      {a + "/attachments/../tasks.json", true},
                      // percent-encoded dots are a file name, never decoded
                      {a + "/attachments/%2e%2e/x", true},
                      {a + "/attachments/%2e%2e/%2e%2e/y", true},
                  });
}

TEST_F(PathScopeTest, LinksAreJudgedByWhereTheyLead) {
    fs::path u1 = appdata / "attachments" / "u1";
    // Links to an outside file or directory, a dangling link, a link to it and a two-link loop are
    // all refused; only the relative link to doc.pdf resolves inside.
    fs::create_symlink(root / "outside" / "secret", u1 / "to-secret");
    fs::create_symlink(root / "outside" / "not-yet", u1 / "dangling");
    fs::create_symlink("doc.pdf", u1 / "to-doc");
    fs::create_symlink("dangling", u1 / "chain");
    fs::create_symlink("loop-b", u1 / "loop-a");
    fs::create_symlink("loop-a", u1 / "loop-b");
    fs::create_directory_symlink(root / "outside", appdata / "attachments" / "dirlink");
    PathScope s = compile({"$APPDATA", "$APPDATA/**"});
    const std::string u = "org.brondaxe.velquist/attachments/";
    expect_checks(s, root,
                  {
                      {u + "u1/to-secret", false},
                      {u + "u1/dangling", false},
                      {u + "u1/chain", false},  // a link to the dangling link
                      {u + "u1/loop-a", false},
                      {u + "u1/to-doc", true},
                      {u + "dirlink", false},
                      {u + "dirlink/secret", false},
                      {u + "dirlink/new-file", false},
                      {u + "dirlink/../escaped", false},
                  });
}

TEST_F(PathScopeTest, DirectChildrenOnly) {
    // A single * takes exactly one component below attachments, so neither attachments itself nor
    // a file two levels down matches.
    PathScope s = compile({"$APPDATA/attachments/*"});
    const std::string a = "org.brondaxe.velquist/attachments";
    expect_checks(s, root, {{a, false}, {a + "/u1", true}, {a + "/u1/doc.pdf", false}});
}

TEST_F(PathScopeTest, PatternsNeverClimb) {
    PathScope s = compile({"$APPDATA/../**", "$APPDATA/attachments/../.."});
    expect_checks(s, root,
                  {
                      {"outside/secret", false},
                      {"org.brondaxe.velquist/tasks.json", true},
                      {"org.brondaxe.velquist", false},
                      {"org.brondaxe.velquist/attachments", true},
                  });
}

TEST_F(PathScopeTest, DenyBeatsAllow) {
    // doc.pdf matches both lists and deny wins; tasks.json matches only allow; a path in neither
    // list is not allowed yet not forbidden.
    PathScope s = compile({"$APPDATA/**"}, {"$APPDATA/attachments/**"});
    fs::path doc = appdata / "attachments" / "u1" / "doc.pdf";
    EXPECT_FALSE(s.is_allowed(doc));
    EXPECT_TRUE(s.is_forbidden(doc));
    EXPECT_TRUE(s.is_allowed(appdata / "tasks.json"));
    EXPECT_FALSE(s.is_forbidden(appdata / "tasks.json"));
    EXPECT_FALSE(s.is_forbidden(root / "outside" / "secret"));
}

TEST_F(PathScopeTest, UnresolvedVariableDropsOnlyItsPattern) {
    // $APPLOG and $NOPE are unknown, so only those patterns vanish; when every pattern drops, or
    // the resolver is empty, the result is an empty scope, not an error.
    auto s = PathScope::compile({"$APPLOG/**", "$NOPE", "$APPDATA/**"}, {}, vars());
    ASSERT_TRUE(s);
    EXPECT_TRUE(s->is_allowed(appdata / "tasks.json"));
    auto none = PathScope::compile({"$APPLOG/**"}, {"$APPLOG/**"}, vars());
    ASSERT_TRUE(none);
    EXPECT_TRUE(none->empty());
    EXPECT_TRUE(PathScope::compile({"$APPDATA/**"}, {}, VariableResolver{})->empty());
}

TEST_F(PathScopeTest, InvalidPatternFailsTheCompile) {
    // One bad glob among good ones fails the whole compile, with a message that begins with a
    // fixed prefix.
    for (const char* bad : {"$APPDATA/a**b", "$APPDATA/[x"}) {
        auto s = PathScope::compile({"$APPDATA/**", bad}, {}, vars());
        ASSERT_FALSE(s) << bad;
        EXPECT_TRUE(s.error().starts_with("invalid glob pattern: ")) << s.error();
    }
}

TEST_F(PathScopeTest, RepeatsCollapseAndCanonicalFormsAreEntered) {
    // The data directory reached through a linked parent: patterns gain the canonical form.
    fs::create_directory_symlink(root, root / "linked");
    fs::path via_link = root / "linked" / "org.brondaxe.velquist";
    VariableResolver linked = [&](std::string_view) -> std::optional<fs::path> { return via_link; };
    auto once = PathScope::compile({"$APPDATA", "$APPDATA/**"}, {}, linked);
    auto twice =
        PathScope::compile({"$APPDATA", "$APPDATA/**", "$APPDATA", "$APPDATA/**"}, {}, linked);
    ASSERT_TRUE(once && twice);
    // Doubling the list changes nothing, so duplicates collapse; each pattern appears as given,
    // then in its canonical form.
    EXPECT_EQ(once->allow_patterns(), twice->allow_patterns());
    std::vector<std::string> expected = {via_link.string(), appdata.string(),
                                         via_link.string() + "/**", appdata.string() + "/**"};
    EXPECT_EQ(once->allow_patterns(), expected);
    EXPECT_TRUE(once->is_allowed(via_link / "tasks.json"));
    EXPECT_TRUE(once->is_allowed(appdata / "attachments" / "u1" / "doc.pdf"));
}

TEST_F(PathScopeTest, DirectoryNamesWithGlobCharactersStayLiteral) {
    // Read as a glob, this name would also match weXXrd1; the resolved directory has to stay
    // literal.
    fs::path odd = root / "we*rd[1]";
    fs::create_directories(odd / "in");
    auto s = PathScope::compile({"$APPDATA/**"}, {},
                                [&](std::string_view) -> std::optional<fs::path> { return odd; });
    ASSERT_TRUE(s) << s.error();
    EXPECT_TRUE(s->is_allowed(odd / "in" / "x"));
    fs::create_directories(root / "weXXrd1" / "in");
    EXPECT_FALSE(s->is_allowed(root / "weXXrd1" / "in" / "x"));
}

TEST_F(PathScopeTest, AllowedPathsAddedAtRunTime) {
    PathScope s;
    EXPECT_TRUE(s.empty());
    // allow_path with false admits only that exact path; with true it also admits everything below
    // it.
    s.allow_path(root / "outside" / "secret", false);
    s.allow_path(root / "org.brondaxe.velquist-evil", true);
    expect_checks(s, root,
                  {
                      {"outside/secret", true},
                      {"outside/other", false},
                      {"org.brondaxe.velquist-evil", true},
                      {"org.brondaxe.velquist-evil/x", true},
                      {"org.brondaxe.velquist/tasks.json", false},
                  });
}

TEST(PathScopeWindows, TextRules) {
    VariableResolver vars = [](std::string_view name) -> std::optional<fs::path> {
        if (name == "$APPDATA")
            return fs::path("C:\\Users\\p\\AppData\\Roaming\\org.brondaxe.velquist");
        return std::nullopt;
    };
    auto s = PathScope::compile({"$APPDATA", "$APPDATA/**", "\\\\?\\D:\\data\\**"},
                                {"$APPDATA/private/**"}, vars, {.windows = true});
    ASSERT_TRUE(s) << s.error();
    const std::string a = "C:\\Users\\p\\AppData\\Roaming\\org.brondaxe.velquist";
    struct {
        std::string path;
        bool allowed;
    } table[] = {
        {a, true},
        {a + "\\tasks.json", true},
        {"c:/users/P/APPDATA/roaming/org.brondaxe.velquist/attachments/u/doc.pdf", true},
        {a + "-evil\\x", false},
        {a + "\\attachments\\..\\..\\x", false},
        {"C:\\Windows\\win.ini", false},
        {"D:\\data\\x", true},  // the verbatim pattern is entered without its prefix too
        {"\\\\?\\D:\\data\\x", true},
        {"D:\\data", false},
        // A path in its canonical form with the verbatim-disk prefix matches the plain patterns,
        // and the deny patterns too.
        {"\\\\?\\" + a + "\\tasks.json", true},
        {"\\\\?\\c:\\users\\p\\appdata\\roaming\\org.brondaxe.velquist", true},
        {"\\\\?\\" + a + "-evil\\x", false},
        {a + "\\private\\key", false},
        {"\\\\?\\" + a + "\\private\\key", false},
        {"\\\\?\\" + a + "\\attachments\\..\\private\\key", false},
    };
    for (const auto& c : table) EXPECT_EQ(s->is_allowed(c.path), c.allowed) << c.path;
}

}  // namespace
}  // namespace scope
