/*
 * Checks helpers for the process environment. apply_webview_runtime_folder sets the webview
 * runtime variable only in fixed-runtime mode. ScopedEnvironmentVariable restores a variable's
 * earlier state when it leaves scope. os_error_text and current_executable are checked as well.
 * WebviewFolder unsets the runtime variable before and after each test, so no case sees another's
 * value.
 */
#include "shell/platform/env.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "declaration/declaration.h"

namespace {
using declaration::WebviewInstall;
using declaration::WebviewInstallMode;
using platform::apply_webview_runtime_folder;
using platform::kWebviewFolderVariable;

// Returns nullopt for an unset variable, so unset can be told apart from an empty value.
std::optional<std::string> variable() {
    const char* v = std::getenv(kWebviewFolderVariable);
    return v ? std::optional<std::string>(v) : std::nullopt;
}

class WebviewFolder : public ::testing::Test {
protected:
    void SetUp() override { ::unsetenv(kWebviewFolderVariable); }
    void TearDown() override { ::unsetenv(kWebviewFolderVariable); }
};

TEST_F(WebviewFolder, FixedRuntimeJoinsTheExecutablesFolderWithTheDeclaredPath) {
    // The executable's file name is dropped and the declared relative path is appended to its
    // folder.
    WebviewInstall install{WebviewInstallMode::FixedRuntime, true, "runtime/webview"};
    ASSERT_TRUE(apply_webview_runtime_folder(install, std::filesystem::path("/opt/velquist/velquist")));
    EXPECT_EQ(variable(), "/opt/velquist/runtime/webview");
}

TEST_F(WebviewFolder, OtherModesLeaveTheVariableAsItWas) {
    // Every mode but FixedRuntime still succeeds and neither sets nor clears the variable. This is
    // checked starting from unset and from a preset value.
    for (auto mode : {WebviewInstallMode::DownloadBootstrapper, WebviewInstallMode::EmbedBootstrapper,
                      WebviewInstallMode::OfflineInstaller, WebviewInstallMode::Skip}) {
        WebviewInstall install{mode, true, "ignored"};
        ::unsetenv(kWebviewFolderVariable);
        ASSERT_TRUE(apply_webview_runtime_folder(install, std::filesystem::path("/opt/v/velquist")));
        EXPECT_EQ(variable(), std::nullopt) << static_cast<int>(mode);

        ::setenv(kWebviewFolderVariable, "C:\\before", 1);
        ASSERT_TRUE(apply_webview_runtime_folder(install, std::filesystem::path("/opt/v/velquist")));
        EXPECT_EQ(variable(), "C:\\before") << static_cast<int>(mode);
    }
}

TEST_F(WebviewFolder, WithoutAUsableExecutablePathTheStepIsSkipped) {
    WebviewInstall install{WebviewInstallMode::FixedRuntime, true, "rt"};
    // With no executable path, or with a bare file name that has no folder part, the call succeeds
    // without setting anything.
    EXPECT_TRUE(apply_webview_runtime_folder(install, std::nullopt));
    EXPECT_TRUE(apply_webview_runtime_folder(install, std::filesystem::path("velquist")));
    EXPECT_EQ(variable(), std::nullopt);
}

TEST(ScopedEnvironmentVariable, PutsBackWhatWasThereBefore) {
    constexpr const char* kName = "VELQUIST_SCOPED_VARIABLE_TEST";
    auto read = [&]() -> std::optional<std::string> {
        const char* v = std::getenv(kName);
        return v ? std::optional<std::string>(v) : std::nullopt;
    };
    // The three starting states are unset, set, and set to empty. The empty case checks that an
    // empty value comes back as set rather than removed.
    for (std::optional<std::string> before : {std::optional<std::string>{}, std::optional<std::string>{"old"},
                                              std::optional<std::string>{""}}) {
        if (before)
            ::setenv(kName, before->c_str(), 1);
        else
            ::unsetenv(kName);
        {
            platform::ScopedEnvironmentVariable scoped(kName, "new");
            EXPECT_EQ(read(), "new");
        }
        EXPECT_EQ(read(), before);
    }
    ::unsetenv(kName);
}

TEST(OsErrorText, NamesTheErrorAndItsNumber) {
    // The text is the system's message for the error number followed by the number itself.
    EXPECT_EQ(platform::os_error_text(11), "Resource temporarily unavailable (os error 11)");
    EXPECT_EQ(platform::os_error_text(2), "No such file or directory (os error 2)");
}

TEST(CurrentExecutable, IsThisTestProgram) {
    auto exe = platform::current_executable();
    ASSERT_TRUE(exe);
    // This relies on the test binary being named platform_env_test.
    EXPECT_EQ(exe->filename(), "platform_env_test");
}

}  // namespace
