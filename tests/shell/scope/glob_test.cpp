/*
 * Tests Glob::compile and matches for three kinds of pattern. Labels match whole text
 * case-sensitively, count characters rather than bytes and have no classes. In links, * crosses
 * slashes. Paths match by component: *, ? and classes stay inside one component, ** spans any
 * number of them, and windows rules fold ASCII case and accept both slashes. Further tests cover
 * rejected patterns, inputs costly for backtracking, escape_glob and copies.
 */
#include "shell/scope/glob.h"

#include <gtest/gtest.h>

#include <string>

namespace scope {
namespace {

struct Case {
    const char* pattern;
    const char* text;
    bool match;
};

// ASSERT stops the table at the first pattern that will not compile, naming it along with the
// error.
void expect_table(GlobKind kind, PathRules rules, std::initializer_list<Case> cases) {
    for (const Case& c : cases) {
        auto g = Glob::compile(c.pattern, kind, rules);
        ASSERT_TRUE(g) << c.pattern << ": " << g.error();
        EXPECT_EQ(g->matches(c.text), c.match) << "pattern " << c.pattern << " text " << c.text;
    }
}

TEST(GlobLabel, WholeTextCaseSensitive) {
    expect_table(GlobKind::Label, {},
                 {
                     {"main", "main", true},
                     {"main", "Main", false},
                     {"main", "MAIN", false},
                     {"main", "main2", false},
                     {"main", "xmain", false},
                     {"main", "", false},
                     {"m*", "main", true},
                     {"m*", "m", true},
                     {"*", "", true},
                     {"m?in", "main", true},
                     {"m?in", "min", false},
                     {"?", "é", true},  // one character, not one byte
                     {"a?c",
                      "a\xff\xfe"
                      "c",
                      false},  // stray bytes count one each
                     {"a??c",
                      "a\xff\xfe"
                      "c",
                      true},
                     {"a*b*c", "axxbyyc", true},
                     {"a*b*c", "axxbyy", false},
                     {"[ab]", "[ab]", true},  // no classes in labels
                     {"w/*", "w/x/y", true},
                 });
}

TEST(GlobLink, StarCrossesSlashes) {
    expect_table(GlobKind::Link, {},
                 {
                     {"https://*", "https://example.org/a/b?c=d", true},
                     {"https://*", "HTTPS://example.org", false},
                     {"https://*", "http://example.org", false},
                     {"https://*", "xhttps://example.org", false},
                     {"mailto:*", "mailto:pupil@example.org", true},
                     {"tel:*", "tel:+33100000000", true},
                     {"tel:*", "file:///etc/passwd", false},
                     {"http://*", "http://", true},
                 });
}

TEST(GlobPath, LinuxRules) {
    expect_table(GlobKind::Path, {},
                 {
                     {"/d/*", "/d/a", true},
                     {"/d/*", "/d/.hidden", true},  // a leading dot needs no literal match
                     {"/d/*", "/d/a/b", false},
                     {"/d/*", "/d", false},
                     {"/d/**", "/d/a/b/c", true},
                     {"/d/**", "/d/a", true},
                     {"/d/**", "/d", false},  // the directory has its own pattern
                     {"/d/**", "/d-evil/a", false},
                     {"/d", "/d", true},
                     {"/d", "/d/", true},
                     {"/d", "/D", false},
                     {"/d/**/x", "/d/x", true},  // "**" inside may match no component
                     {"/d/**/x", "/d/a/b/x", true},
                     {"/d/**/x", "/d/a/b/y", false},
                     {"/d/a?c", "/d/abc", true},
                     {"/d/a?c", "/d/a/c", false},
                     {"/d/[a-c]x", "/d/bx", true},
                     {"/d/[a-c]x", "/d/dx", false},
                     {"/d/[!a-c]x", "/d/dx", true},
                     {"/d/[^a-c]x", "/d/ax", false},
                     {"/d/[]]", "/d/]", true},
                     {"/d/[*]", "/d/*", true},
                     {"/d/[*]", "/d/a", false},
                     {"/d/*.txt", "/d/notes.txt", true},
                     {"/d/*.txt", "/d/notes.TXT", false},
                     {"/d/x", "d/x", false},    // rooted and relative differ
                     {"/d\\x", "/d\\x", true},  // a backslash is a name character here
                     {"/d/*", "/d/a\\b", true},
                     {"**", "/any/path", true},
                     {"/d//e", "/d/e", true},
                 });
}

TEST(GlobPath, WindowsRules) {
    expect_table(GlobKind::Path, {.windows = true},
                 {
                     {"C:\\Users\\p\\AppData\\**", "c:/users/P/appdata/x", true},
                     {"C:\\Users\\p\\AppData\\**", "C:\\Users\\p\\AppData", false},
                     {"C:\\Users\\p\\AppData\\*", "C:\\Users\\p\\AppData\\a\\b", false},
                     {"C:/d/*", "C:\\d\\a", true},
                     {"C:/d/[a-c]", "C:/d/B", true},
                     {"C:/d/[!a-c]", "C:/d/B", false},
                     {"C:/d/x", "D:/d/x", false},
                     {"\\\\?\\C:\\d\\**", "\\\\?\\c:\\d\\e", true},
                     {"\\\\?\\C:\\d\\**", "C:\\d\\e", false},
                     {"C:\\d\\é", "C:\\d\\É", false},  // only ASCII letters fold
                 });
}

TEST(GlobPath, BadPatternsFail) {
    // Each fails: an unclosed class, ** joined to other characters or followed by a third star, a
    // reversed range, an empty negated class; each gives a non-empty message.
    for (const char* p :
         {"/d/[ab", "/d/a**b", "/d/**x", "/d/x**", "/d/***", "/d/[z-a]", "/d/[!]"}) {
        auto g = Glob::compile(p, GlobKind::Path);
        EXPECT_FALSE(g) << p;
        if (!g) {
            EXPECT_FALSE(g.error().empty());
        }
    }
}

TEST(GlobPath, HostileInputStaysCheap) {
    // A backtracking matcher takes exponential time on these; this one answers at once.
    std::string pattern = "/d/";
    // Thirty *a groups, then b, against 3000 a's: no b exists, so every split of the a's among the
    // stars fails.
    for (int i = 0; i < 30; ++i) pattern += "*a";
    pattern += "b";
    std::string text = "/d/" + std::string(3000, 'a');
    auto g = Glob::compile(pattern, GlobKind::Path);
    ASSERT_TRUE(g);
    EXPECT_FALSE(g->matches(text));

    std::string deep = "/d";
    for (int i = 0; i < 40; ++i) deep += "/**/a";
    auto many = Glob::compile(deep + "/b", GlobKind::Path);
    ASSERT_TRUE(many);
    std::string path = "/d";
    for (int i = 0; i < 400; ++i) path += "/a";
    EXPECT_FALSE(many->matches(path));
    EXPECT_TRUE(many->matches(path + "/b"));
}

TEST(GlobEscape, EscapedTextMatchesOnlyItself) {
    // Once escaped, the name's [, ], * and ? match only themselves, so the look-alike paths are
    // refused.
    std::string dir = "/tmp/we[ir]d*dir?";
    auto g = Glob::compile(escape_glob(dir) + "/*", GlobKind::Path);
    ASSERT_TRUE(g);
    EXPECT_TRUE(g->matches(dir + "/a"));
    EXPECT_FALSE(g->matches("/tmp/weid-dirx/a"));
    EXPECT_FALSE(g->matches("/tmp/weirdxxdir!/a"));
}

TEST(GlobCopy, CopiesMatchAlike) {
    auto g = Glob::compile("ma*", GlobKind::Label);
    ASSERT_TRUE(g);
    Glob copy = *g;
    EXPECT_TRUE(copy.matches("main"));
    EXPECT_EQ(copy.text(), "ma*");
    // A default-constructed Glob matches nothing, not even empty text.
    Glob empty;
    EXPECT_FALSE(empty.matches(""));
}

}  // namespace
}  // namespace scope
