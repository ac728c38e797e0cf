/*
 * Drives services::OpenerService through its page commands with a RecordingOpener set to fail on
 * missing files, under a data directory holding one attachment copy and a tasks.json. The cases
 * check which paths and links are passed on to the recorder and give the exact error text of every
 * refusal. open_path and reveal_item_in_dir are confined to existing items under attachments,
 * while open_url accepts only certain schemes. Any "with" argument is refused. The last test
 * builds the service without an opener to check that the link-handling script is offered to the
 * page only when the constructor switches it on.
 */
#include "shell/services/opener/opener_service.h"

#include <gtest/gtest.h>

#include <fstream>
#include <mutex>

#include "shell/services/opener/link_handling.h"
#include "tests/shell/services/support/page_side.h"
#include "tests/shell/services/support/scoped_host.h"

namespace {
using nlohmann::json;
using testing_support::call;
namespace stdfs = std::filesystem;

class OpenerServiceTest : public ::testing::Test, protected testing_support::ScopedHost {
  protected:
    void SetUp() override {
        service.init(host, nullptr);
        stdfs::create_directories(appdata / "attachments/u");
        std::ofstream(copy) << "pdf";
        std::ofstream(appdata / "tasks.json") << "{}";
    }

    testing_support::Reply open(const std::string& command, json args) {
        return call(service, command, std::move(args), grants("plugin:opener|" + command));
    }

    // A name with spaces and é checks that the path reaches the opener unchanged.
    stdfs::path copy = appdata / "attachments/u/mon devoir é.pdf";
    std::shared_ptr<testing_support::RecordingOpener> opener =
        std::make_shared<testing_support::RecordingOpener>(/*fail_missing=*/true);
    services::OpenerService service{opener};
};

TEST_F(OpenerServiceTest, OpensAnAttachmentCopy) {
    auto r = open("open_path", {{"path", copy.string()}});
    ASSERT_TRUE(r.ok) << r.value;
    EXPECT_EQ(opener->opened, std::vector<std::string>{copy.string()});
}

TEST_F(OpenerServiceTest, RefusesPathsOutsideTheAttachments) {
    const std::string tasks = (appdata / "tasks.json").string();
    struct Case {
        json args;
        std::string error;
    } const cases[] = {
        {{{"path", tasks}}, "Not allowed to open path " + tasks},
        {{{"path", "/etc/passwd"}}, "Not allowed to open path /etc/passwd"},
        {{{"path", copy.string()}, {"with", "/usr/bin/sh"}},
         "Not allowed to open path " + copy.string() + " with /usr/bin/sh"},
        {{{"path", (appdata / "attachments/u/../../tasks.json").string()}},
         "Not allowed to open path " + (appdata / "attachments/u/../../tasks.json").string()},
    };
    // tasks.json sits inside the data directory but outside attachments, so the data directory
    // alone is not enough. A "with" program is refused even with an allowed path, and the text
    // adds " with " and the program. The ../../ path names tasks.json once resolved and is refused
    // with its text kept as given.
    for (const auto& c : cases) {
        auto r = open("open_path", c.args);
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value, c.error);
    }
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(OpenerServiceTest, AMissingCopyFailsWithTheSystemText) {
    auto r = open("open_path", {{"path", (appdata / "attachments/u/gone.pdf").string()}});
    EXPECT_FALSE(r.ok);
    // The path passes the confinement check and fails at the recorder, whose system text comes
    // back unchanged with no prefix.
    EXPECT_EQ(r.value, "No such file or directory");
}

TEST_F(OpenerServiceTest, OpensOnlyTheGrantedKindsOfLink) {
    struct Case {
        std::string url;
        bool ok;
    } const cases[] = {
        {"mailto:prof@example.org", true},   {"tel:+33123456789", true},
        {"http://example.org/a/b?c", true},  {"https://example.org/", true},
        {"file:///etc/passwd", false},       {"javascript:alert(1)", false},
        {"HTTPS://example.org/", false},     {"ftp://example.org/", false},
        {"app://localhost/Calendar", false},
    };
    // Scheme matching is case-sensitive: "HTTPS" is refused where "https" passes, and file,
    // javascript, ftp and app links are refused too.
    for (const auto& c : cases) {
        auto r = open("open_url", {{"url", c.url}});
        EXPECT_EQ(r.ok, c.ok) << c.url;
        if (!c.ok) {
            EXPECT_EQ(r.value, "Not allowed to open url " + c.url);
        }
    }
    auto r = open("open_url", {{"url", "https://example.org/"}, {"with", "firefox"}});
    EXPECT_EQ(r.value, "Not allowed to open url https://example.org/ with firefox");
    // Only the four accepted URLs reached the opener; the https link sent with "with" did not.
    EXPECT_EQ(opener->opened.size(), 4u);
}

// Revealing hands out the item and its folder, so it is confined as opening is, and only an item
// that is there, inside a folder, is shown.
TEST_F(OpenerServiceTest, RevealShowsOnlyAnAttachmentInItsFolder) {
    const std::string A = appdata.string();
    // The link keeps an attachment-like name under attachments/u but points outside, so its
    // refusal shows that the link target decides.
    stdfs::create_symlink("/etc/passwd", appdata / "attachments/u/passwd.pdf");
    const std::string refused = "Not allowed to reveal path ";
    struct Case {
        std::string path;
        std::string error;  // empty: revealed
    } const cases[] = {
        {copy.string(), ""},
        {A + "/attachments/u/./mon devoir é.pdf", ""},
        {"/etc/passwd", refused + "/etc/passwd"},
        {A + "/tasks.json", refused + A + "/tasks.json"},
        {A + "/attachments/u", refused + A + "/attachments/u"},
        {A + "/attachments/u/passwd.pdf", refused + A + "/attachments/u/passwd.pdf"},
        {A + "/attachments/u/../../tasks.json", refused + A + "/attachments/u/../../tasks.json"},
        {copy.string() + "/x",
         "failed to reveal path: " + copy.string() + "/x with error: Not a directory"},
        {A + "/attachments/u/gone.pdf",
         "failed to reveal path: " + A +
             "/attachments/u/gone.pdf with error: No such file or directory"},
    };
    // The "./" form is accepted and handed on normalised, which is why `revealed` holds copy
    // twice. The folder itself is refused. copy + "/x" and gone.pdf pass the confinement check and
    // fail on the file system, with a "failed to reveal path" text instead of a refusal.
    for (const auto& c : cases) {
        auto r = open("reveal_item_in_dir", {{"path", c.path}});
        EXPECT_EQ(r.ok, c.error.empty()) << c.path;
        if (!c.error.empty()) {
            EXPECT_EQ(r.value, c.error);
        }
    }
    EXPECT_EQ(opener->revealed, (std::vector<std::string>{copy.string(), copy.string()}));
    EXPECT_TRUE(opener->opened.empty());
}

TEST_F(OpenerServiceTest, PathsHoldingANulAreRefused) {
    // The NUL is followed by text that would either climb to tasks.json or end in ".pdf", and both
    // commands must refuse it with the same text before looking further.
    const std::string nul(1, '\0');
    for (const std::string command : {"open_path", "reveal_item_in_dir"})
        for (const std::string& p : {copy.string() + nul + "/../../../tasks.json",
                                     (appdata / "attachments/u").string() + nul + ".pdf"}) {
            auto r = open(command, {{"path", p}});
            EXPECT_FALSE(r.ok) << command;
            EXPECT_EQ(r.value, "path must not contain a NUL character") << command;
        }
    EXPECT_TRUE(opener->opened.empty());
    EXPECT_TRUE(opener->revealed.empty());
}

TEST(OpenerLinkHandling, ScriptOnlyWhenSwitchedOn) {
    // page_scripts is the only call made, so no opener is needed; the second constructor argument
    // switches the link script on or off.
    services::OpenerService on(nullptr, true), off(nullptr, false);
    EXPECT_EQ(on.page_scripts(), std::vector<std::string>{services::link_handling_script()});
    EXPECT_TRUE(off.page_scripts().empty());
}

}  // namespace
