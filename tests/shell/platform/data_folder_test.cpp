/*
 * Checks check_data_folder, which decides before anything is written whether a folder could hold
 * data, and XdgDirs::resolve, which picks the data and home folders from the environment or the
 * user database. The first test runs each case's setup and check in turn on one temporary root,
 * then confirms the checks created nothing. HomeVariable saves HOME and XDG_DATA_HOME, clears
 * XDG_DATA_HOME for the test, and restores both afterwards.
 */
#include "shell/platform/data_folder.h"

#include <gtest/gtest.h>
#include <pwd.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <functional>

#include "shell/platform/dirs.h"
#include "tests/shell/services/support/service_call.h"

namespace {
namespace fs = std::filesystem;
using platform::check_data_folder;

TEST(DataFolder, IsRefusedWhenItCouldNotTakeFilesAndNothingIsMadeMeanwhile) {
    testing_support::TempDir tmp;
    const fs::path root = tmp.path();
    struct Case {
        const char* what;
        fs::path folder;
        std::function<void()> make;
        std::string error;  // empty: usable
    } const cases[] = {
        {"there already", root / "there", [&] { fs::create_directories(root / "there"); }, ""},
        {"missing with its parents: the first save makes them", root / "a/b/c", [] {}, ""},
        {"a file in its place", root / "file", [&] { std::ofstream(root / "file") << "x"; },
         "Not a directory (os error 20)"},
        {"a file in its parent's place", root / "parent/folder",
         [&] { std::ofstream(root / "parent") << "x"; }, "Not a directory (os error 20)"},
        {"a link to nowhere in its place", root / "dangling",
         [&] { fs::create_symlink(root / "nowhere/at/all", root / "dangling"); },
         "File exists (os error 17)"},
    };
    // All cases share root, so each make adds to one tree. A missing folder with missing parents
    // passes because nothing needs to exist yet. A file on the path gives ENOTDIR text, and a
    // dangling link gives EEXIST text.
    for (const auto& c : cases) {
        c.make();
        auto ready = check_data_folder(c.folder);
        if (c.error.empty()) {
            EXPECT_TRUE(ready) << c.what << ": " << ready.error();
        } else {
            ASSERT_FALSE(ready) << c.what;
            EXPECT_EQ(ready.error(), "Cannot use the data folder " + c.folder.string() + ": " + c.error)
                << c.what;
        }
    }
    // Nothing was made or left behind by the checks.
    std::vector<std::string> left;
    // After every case ran, only the four entries the setups made are present, so a/b/c and the
    // link's target were never created.
    for (const auto& e : fs::recursive_directory_iterator(root)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"dangling", "file", "parent", "there"}));
    // With no folder at all, the error names the two sources the folder would have come from.
    EXPECT_EQ(check_data_folder(std::nullopt).error(),
              "Cannot find the data folder: neither XDG_DATA_HOME nor the home folder is known");
    // Root ignores permission bits, so the locked cases would not fail when run as root.
    if (::geteuid() != 0) {
        fs::create_directories(root / "locked");
        // The folder is readable and searchable but not writable, so both the folder itself and a
        // child under it are refused with EACCES.
        fs::permissions(root / "locked", fs::perms::owner_read | fs::perms::owner_exec);
        EXPECT_EQ(check_data_folder(root / "locked").error(),
                  "Cannot use the data folder " + (root / "locked").string() +
                      ": Permission denied (os error 13)");
        EXPECT_EQ(check_data_folder(root / "locked/inner").error(),
                  "Cannot use the data folder " + (root / "locked/inner").string() +
                      ": Permission denied (os error 13)");
        // Owner permissions are restored so the locked folder does not stay unwritable after the
        // test.
        fs::permissions(root / "locked", fs::perms::owner_all);
    }
}

// HOME restored after each case.
class HomeVariable : public ::testing::Test {
protected:
    void SetUp() override {
        if (const char* h = std::getenv("HOME")) saved_ = h;
        if (const char* d = std::getenv("XDG_DATA_HOME")) saved_data_ = d;
        ::unsetenv("XDG_DATA_HOME");
    }
    void TearDown() override {
        if (saved_) ::setenv("HOME", saved_->c_str(), 1);
        else ::unsetenv("HOME");
        if (saved_data_) ::setenv("XDG_DATA_HOME", saved_data_->c_str(), 1);
    }
    std::optional<std::string> saved_, saved_data_;
};

TEST_F(HomeVariable, WithoutAUsableHomeTheUserDatabaseNamesTheHomeFolder) {
    // The user database entry gives the home folder used whenever HOME is unset, empty or
    // relative.
    const passwd* entry = ::getpwuid(::getuid());
    ASSERT_NE(entry, nullptr);
    const fs::path from_database = fs::path(entry->pw_dir) / ".local/share/org.brondaxe.velquist";
    platform::XdgDirs dirs("org.brondaxe.velquist");
    // The three unusable HOME values are unset, empty and relative. Each must fall back to the
    // database entry for both AppData and Home.
    for (std::optional<std::string> home : {std::optional<std::string>{}, std::optional<std::string>{""},
                                            std::optional<std::string>{"relative/home"}}) {
        if (home) ::setenv("HOME", home->c_str(), 1);
        else ::unsetenv("HOME");
        EXPECT_EQ(dirs.resolve(platform::BaseDirectory::AppData), from_database)
            << (home ? "HOME=" + *home : "HOME unset");
        EXPECT_EQ(dirs.resolve(platform::BaseDirectory::Home), fs::path(entry->pw_dir));
    }
    ::setenv("HOME", "/home/given", 1);
    EXPECT_EQ(dirs.resolve(platform::BaseDirectory::AppData),
              fs::path("/home/given/.local/share/org.brondaxe.velquist"));
}

}  // namespace
