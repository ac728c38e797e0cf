/*
 * Tests the text-only path helpers and the PathService commands built on them. join concatenates
 * its parts with '/' and normalises the result lexically, and a later absolute part never replaces
 * what came before. The service tests use FakeDirs rooted at /users/pupil and a working-directory
 * function fixed to /work/dir. They cover the command answers, the exact argument-error texts, the
 * refusal of NULs in any path argument, and that a command the service does not know is left
 * unanswered.
 */
#include "shell/services/path/path_service.h"

#include <gtest/gtest.h>

#include "shell/services/path/path_text.h"
#include "tests/shell/services/support/service_call.h"

namespace {
using nlohmann::json;
using testing_support::call;
using testing_support::FakeDirs;

struct JoinCase {
    std::vector<std::string> parts;
    std::string joined;
};

TEST(PathJoin, JoinsAndNormalises) {
    // ".." removes the part before it, as in a/b + .. + c → a/c; at the root it stops, so / + ..
    // stays /. A leading ".." in a relative path is kept, so a, .., .. gives "..". An empty result
    // becomes ".".
    const JoinCase cases[] = {
        {{"/home/u/.local/share/app", "attachments", "1b9d", "report.pdf"},
         "/home/u/.local/share/app/attachments/1b9d/report.pdf"},
        {{"attachments", "1b9d"}, "attachments/1b9d"},
        {{"attachments/1b9d", "mon devoir 100% é.txt"}, "attachments/1b9d/mon devoir 100% é.txt"},
        {{"a/", "b"}, "a/b"},
        {{"a", "", "b"}, "a/b"},
        {{"a", "./b", "."}, "a/b"},
        {{"a/b", "..", "c"}, "a/c"},
        {{"/", ".."}, "/"},
        {{"..", "a"}, "../a"},
        {{"a", "..", ".."}, ".."},
        {{"a", "/b"}, "a/b"},  // concatenation, not replacement
        {{}, "."},
        {{"", ""}, "."},
        {{"a", ".."}, "."},
    };
    for (const auto& c : cases) EXPECT_EQ(services::path::join(c.parts), c.joined) << json(c.parts);
}

TEST(PathText, DirnameBasenameExtname) {
    namespace p = services::path;
    // dirname of a single relative part is ".", and of the root it is the root itself.
    EXPECT_EQ(p::dirname("/a/b/c.txt"), "/a/b");
    EXPECT_EQ(p::dirname("/a"), "/");
    EXPECT_EQ(p::dirname("a"), ".");
    EXPECT_EQ(p::dirname("/"), "/");
    // basename ignores a trailing slash.
    EXPECT_EQ(p::basename("/a/b/c.txt/"), "c.txt");
    // extname keeps only the last extension, without its dot; a leading-dot name such as .profile
    // has none, and a dot in a folder name does not count.
    EXPECT_EQ(p::extname("/a/b/c.tar.gz"), "gz");
    EXPECT_EQ(p::extname("/a/.profile"), "");
    EXPECT_EQ(p::extname("/a.d/file"), "");
    EXPECT_TRUE(p::is_absolute("/x"));
    EXPECT_FALSE(p::is_absolute("x/y"));
}

class PathServiceTest : public ::testing::Test {
  protected:
    FakeDirs dirs{"/users/pupil"};
    // The second argument supplies the working directory that resolve starts relative paths from.
    services::PathService service{&dirs, [] { return std::filesystem::path("/work/dir"); }};
};

TEST_F(PathServiceTest, ResolvesTheApplicationDataDirectory) {
    auto r = call(service, "resolve_directory", {{"directory", 14}});
    ASSERT_TRUE(r.ok) << r.value;
    // Directory 14 resolves under the FakeDirs home, and a given path is appended to it.
    EXPECT_EQ(r.value, "/users/pupil/dir14");
    r = call(service, "resolve_directory", {{"directory", 14}, {"path", "attachments/x"}});
    EXPECT_EQ(r.value, "/users/pupil/dir14/attachments/x");
}

TEST_F(PathServiceTest, UnknownDirectoryIsAnError) {
    // Once AppData is forgotten, 14 fails with the same text as the numbers 0 and 99.
    dirs.forget(platform::BaseDirectory::AppData);
    for (int n : {14, 0, 99}) {
        auto r = call(service, "resolve_directory", {{"directory", n}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value, "unknown path") << n;
    }
}

TEST_F(PathServiceTest, CommandsAnswer) {
    struct Case {
        std::string command;
        json args;
        bool ok;
        json value;
    } const cases[] = {
        {"join", {{"paths", {"/d", "attachments", "u", "n.pdf"}}}, true, "/d/attachments/u/n.pdf"},
        {"resolve", {{"paths", {"a", "b"}}}, true, "/work/dir/a/b"},
        {"resolve", {{"paths", {"a", "/b", "c"}}}, true, "/b/c"},
        {"normalize", {{"path", "/a/./b/../c/"}}, true, "/a/c"},
        {"dirname", {{"path", "/a/b"}}, true, "/a"},
        {"basename", {{"path", "/a/b.txt"}, {"ext", ".txt"}}, true, "b"},
        {"extname", {{"path", "/a/b.txt"}}, true, "txt"},
        {"extname", {{"path", "/a/b"}}, false, "path has no extension"},
        {"is_absolute", {{"path", "/a"}}, true, true},
        {"join",
         {{"paths", "a"}},
         false,
         "invalid args `paths` for command `join`: invalid type: string \"a\", expected a "
         "sequence of strings"},
        {"join",
         {{"paths", {"a", 1}}},
         false,
         "invalid args `paths` for command `join`: invalid type: integer `1`, expected a string"},
        {"join", json::object(), false,
         "invalid args `paths` for command `join`: command join missing required key paths"},
        {"resolve_directory",
         {{"directory", "14"}},
         false,
         "invalid args `directory` for command `resolve_directory`: invalid type: string \"14\", "
         "expected an integer"},
    };
    for (const auto& c : cases) {
        auto r = call(service, c.command, c.args);
        EXPECT_EQ(r.ok, c.ok) << c.command << " " << c.args;
        EXPECT_EQ(r.value, c.value) << c.command << " " << c.args;
    }
}

// A joined or normalised path with a NUL would carry it on to the command that uses it.
TEST_F(PathServiceTest, PathsHoldingANulAreRefused) {
    // The NUL is appended as a char, so it survives in the std::string; a string literal would end
    // at it.
    const std::string nul = std::string("attachments/u2/") + '\0' + "gone";
    const json cases[] = {
        {{"command", "join"}, {"args", {{"paths", {"/d", "attachments", nul}}}}},
        {{"command", "resolve"}, {"args", {{"paths", {nul}}}}},
        {{"command", "resolve_directory"}, {"args", {{"directory", 14}, {"path", nul}}}},
        {{"command", "normalize"}, {"args", {{"path", nul}}}},
        {{"command", "dirname"}, {"args", {{"path", nul}}}},
        {{"command", "basename"}, {"args", {{"path", nul}}}},
        {{"command", "extname"}, {"args", {{"path", nul + ".pdf"}}}},
        {{"command", "is_absolute"}, {"args", {{"path", "/" + nul}}}},
    };
    for (const auto& c : cases) {
        auto r = call(service, c["command"], c["args"]);
        EXPECT_FALSE(r.ok) << c;
        EXPECT_EQ(r.value, "path must not contain a NUL character") << c;
    }
}

TEST_F(PathServiceTest, LeavesOtherCommandsToTheDispatcher) {
    shell::InvokeRequest request;
    shell::Responder responder([](shell::Answer) {});
    // handle returns false for a command it does not serve and leaves the responder unanswered, so
    // another handler can still answer it.
    EXPECT_FALSE(service.handle("sep", request, responder, {}));
    EXPECT_FALSE(responder.answered());
}

}  // namespace
