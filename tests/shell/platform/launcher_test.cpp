/*
 * Checks that SpawnLauncher starts a program it finds, and that for a path that does not exist or
 * a file without execute permission it returns an error holding the system's message text.
 */
#include "shell/platform/launcher.h"

#include <gtest/gtest.h>
#include <sys/wait.h>

TEST(SpawnLauncher, StartsAProgramAndReportsOneThatCannotRun) {
    platform::SpawnLauncher launcher;
    EXPECT_TRUE(launcher.launch({"true", {"/P", "/R"}, "/P /R"}));
    int status = 0;
    wait(&status);  // reap the child started above

    auto missing = launcher.launch({"C:\\Windows\\System32\\msiexec.exe", {"/i"}, "/i"});
    ASSERT_FALSE(missing);
    EXPECT_EQ(missing.error(), "No such file or directory");
    auto not_executable = launcher.launch({VELQUIST_SOURCE_DIR "/CMakeLists.txt", {}, ""});
    ASSERT_FALSE(not_executable);
    EXPECT_EQ(not_executable.error(), "Permission denied");
}
