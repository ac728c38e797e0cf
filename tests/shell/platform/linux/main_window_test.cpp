/*
 * Tests ensure_directory in a fresh temporary root for each test. It creates a missing folder
 * together with all its parents. It leaves an existing folder's contents and permissions
 * untouched. It reports a regular file standing in the path as an error holding the system's text.
 */
#include "shell/platform/linux/main_window.h"

#include <gtest/gtest.h>

#include <fstream>

namespace fs = std::filesystem;

namespace {

class UserDataFolder : public ::testing::Test {
protected:
    void SetUp() override {
        // The name joins the process id and the test's name, so concurrent test processes and
        // successive tests do not share a root; remove_all first clears anything left behind by an
        // earlier run that stopped early.
        root_ = fs::temp_directory_path() /
                ("velquist-main-window-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        fs::create_directories(root_);
    }
    void TearDown() override { fs::remove_all(root_); }
    fs::path root_;
};

TEST_F(UserDataFolder, MissingFolderIsCreatedWithItsParents) {
    const fs::path dir = root_ / "state" / "deeper" / "org.brondaxe.velquist";
    ASSERT_TRUE(platform::gtk::ensure_directory(dir));
    EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(UserDataFolder, ExistingFolderIsUsedUnchanged) {
    const fs::path dir = root_ / "org.brondaxe.velquist";
    fs::create_directories(dir);
    std::ofstream(dir / "kept") << "profile";
    fs::permissions(dir, fs::perms::owner_all);
    ASSERT_TRUE(platform::gtk::ensure_directory(dir));
    EXPECT_TRUE(fs::exists(dir / "kept"));
    EXPECT_EQ(fs::status(dir).permissions(), fs::perms::owner_all);
}

TEST_F(UserDataFolder, AFileInTheWayIsTheSystemsError) {
    std::ofstream(root_ / "state") << "not a folder";
    auto made = platform::gtk::ensure_directory(root_ / "state" / "org.brondaxe.velquist");
    ASSERT_FALSE(made);
    EXPECT_EQ(made.error(), "Not a directory (os error 20)");

    auto same = platform::gtk::ensure_directory(root_ / "state");
    ASSERT_FALSE(same);
    EXPECT_EQ(same.error(), "Not a directory (os error 20)");
}

}  // namespace
