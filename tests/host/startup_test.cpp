// The real program's fatal start-up paths, each in a child process with its own XDG folders.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "tests/support/needed_tool.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

struct Outcome {
    int exit_code = -1;  // -1 when killed by a signal
    std::string err;
};

class Startup : public ::testing::Test {
protected:
    void SetUp() override {
        // The folder name carries the process id and the test's name, so parallel runs and
        // separate tests never share folders; remove_all first clears anything left by an earlier
        // run that had the same pid.
        root_ = fs::temp_directory_path() /
                ("velquist-startup-" + std::to_string(::getpid()) + "-" +
                 ::testing::UnitTest::GetInstance()->current_test_info()->name());
        fs::remove_all(root_);
        for (const char* d : {"home", "data", "state", "config", "cache"})
            fs::create_directories(root_ / d);
        // The child gets exactly this environment and nothing else from the test process, so every
        // store the program could touch lies under root_. PATH is fixed, and only the variables
        // listed below are copied in when they are set.
        env_ = {{"HOME", (root_ / "home").string()},
                {"XDG_DATA_HOME", (root_ / "data").string()},
                {"XDG_STATE_HOME", (root_ / "state").string()},
                {"XDG_CONFIG_HOME", (root_ / "config").string()},
                {"XDG_CACHE_HOME", (root_ / "cache").string()},
                {"PATH", "/usr/bin:/bin"},
                {"LANG", "C.UTF-8"}};
        // The sanitizer build's options must reach the child, or its reports change the outcome.
        for (const char* keep :
             {"DISPLAY", "XAUTHORITY", "ASAN_OPTIONS", "LSAN_OPTIONS", "UBSAN_OPTIONS"})
            if (const char* v = std::getenv(keep)) env_[keep] = v;
    }
    // Runs after every test, including ones that fail part-way, so no temporary folders are left
    // behind.
    void TearDown() override { fs::remove_all(root_); }

    // Runs the executable; without a display of our own, a private X server is started for it.
    Outcome run(const std::string& program, bool with_display = true,
                std::vector<std::string> prefix = {}) {
        // Built in order: the optional xvfb-run wrapper, then the prefix (for example strace),
        // then the program. A prefix therefore runs under the private X server and starts the
        // program itself.
        std::vector<std::string> args;
        if (with_display && !env_.count("DISPLAY")) args = {"/usr/bin/xvfb-run", "-a"};
        args.insert(args.end(), prefix.begin(), prefix.end());
        // Erasing from the member env_ lasts for the rest of the test, so later runs in the same
        // test also go without a display.
        if (!with_display) env_.erase("DISPLAY"), env_.erase("XAUTHORITY");
        args.push_back(std::string(VELQUIST_BINARY_DIR) + "/" + program);

        // argv and envp point into the strings of args and env_text, so both vectors must stay
        // alive and unchanged until posix_spawn returns.
        std::vector<std::string> env_text;
        for (const auto& [k, v] : env_) env_text.push_back(k + "=" + v);
        std::vector<char*> argv, envp;
        for (auto& a : args) argv.push_back(a.data());
        argv.push_back(nullptr);
        for (auto& e : env_text) envp.push_back(e.data());
        envp.push_back(nullptr);

        const fs::path err_file = root_ / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        // Standard error goes to a file that is truncated on every run, so out.err holds only this
        // child's output; standard output is discarded.
        posix_spawn_file_actions_addopen(&actions, 2, err_file.c_str(), O_WRONLY | O_CREAT | O_TRUNC,
                                         0600);
        posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
        pid_t pid = 0;
        // posix_spawn does no PATH search here, so argv[0] must be a full path, which is why the
        // wrapper and prefix tools are given as absolute paths. If the child cannot be started,
        // the returned Outcome keeps exit_code -1 and an empty err.
        int rc = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy(&actions);
        Outcome out;
        if (rc != 0) {
            ADD_FAILURE() << "cannot start " << argv[0];
            return out;
        }
        int status = 0;
        // Blocks until the child ends. If a signal killed it, WIFEXITED is false and exit_code
        // stays -1.
        waitpid(pid, &status, 0);
        if (WIFEXITED(status)) out.exit_code = WEXITSTATUS(status);
        std::ifstream in(err_file);
        std::stringstream text;
        text << in.rdbuf();
        out.err = text.str();
        return out;
    }

    // Tests use this to show that a start-up failure wrote nothing into that store folder.
    bool folder_empty(const char* name) const { return fs::is_empty(root_ / name); }

    fs::path root_;
    // Tests set or erase entries before calling run. A map keeps each name once, so assigning a
    // name replaces its earlier value.
    std::map<std::string, std::string> env_;
};

// Each search restarts one character after the previous match, so overlapping matches are counted:
// count("aaa", "aa") finds positions 0 and 1 and returns 2.
std::size_t count(const std::string& text, const std::string& part) {
    std::size_t n = 0;
    for (auto pos = text.find(part); pos != std::string::npos; pos = text.find(part, pos + 1)) ++n;
    return n;
}

TEST_F(Startup, ABadVersionTextEndsTheStartBeforeAnyWindow) {
    // Through this test hook the version text "0.1" makes the declaration thread's unwrap fail, so
    // start-up must stop with exit code 101 and a panic report naming that thread.
    env_["VELQUIST_TEST_VERSION"] = "0.1";
    auto out = run("velquist-test");
    EXPECT_EQ(out.exit_code, 101) << out.err;
    EXPECT_NE(out.err.find("thread 'declaration' panicked at "), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("called `Result::unwrap()` on an `Err` value: "), std::string::npos);
    EXPECT_TRUE(out.err.ends_with("the generated declaration panicked during its creation\n"))
        << out.err;
    // An empty state folder is the sign that start-up ended before a web view could write its user
    // data there.
    EXPECT_TRUE(folder_empty("state")) << "a web view was made";
}

TEST_F(Startup, ARefusedDeclarationThreadIsAPanicOnMain) {
    // Through this test hook, creating the declaration thread fails with os error 11; the failure
    // must be reported as a panic on the main thread.
    env_["VELQUIST_TEST_THREAD_ERROR"] = "11";
    auto out = run("velquist-test");
    EXPECT_EQ(out.exit_code, 101) << out.err;
    EXPECT_NE(out.err.find("thread 'main' panicked at "), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("\nunable to create thread with 8MiB stack: Resource temporarily "
                           "unavailable (os error 11)\n"),
              std::string::npos)
        << out.err;
}

TEST_F(Startup, AMissingRuntimeShowsTheDialogOnceAndFailsWithoutTouchingStores) {
    // With the runtime reported missing and the dialog answered automatically, the error dialog
    // must appear exactly once and the data folder must stay empty.
    env_["VELQUIST_TEST_NO_RUNTIME"] = "1";
    env_["VELQUIST_TEST_ANSWER_DIALOG"] = "1";
    auto out = run("velquist-test");
    EXPECT_EQ(out.exit_code, 101) << out.err;
    EXPECT_EQ(count(out.err, "dialog shown: Error\n"), 1u) << out.err;
    EXPECT_NE(out.err.find("\nFailed to setup app: runtime error: Could not find the webview "
                           "runtime, make sure it is installed\n"),
              std::string::npos)
        << out.err;
    EXPECT_TRUE(folder_empty("data"));
}

TEST_F(Startup, AUserDataFolderThatCannotBeMadeFailsTheWindow) {
    // Putting a regular file where the state folder was makes creating anything inside it fail
    // with "Not a directory" (os error 20).
    fs::remove(root_ / "state");
    std::ofstream(root_ / "state") << "a file where the folder should be";
    auto out = run("velquist-test");
    EXPECT_EQ(out.exit_code, 101) << out.err;
    EXPECT_NE(out.err.find("\nFailed to setup app: Not a directory (os error 20)\n"),
              std::string::npos)
        << out.err;
    EXPECT_TRUE(folder_empty("data"));
}

TEST_F(Startup, ADataFolderThatCannotTakeFilesStopsTheStartWithTheDialog) {
    env_["VELQUIST_TEST_ANSWER_DIALOG"] = "1";
    // Every case first rebuilds the data folder, then breaks it in its own way. The program must
    // show the same message once in the dialog and once as its own line on stderr.
    const fs::path data = root_ / "data";
    const fs::path folder = data / "org.brondaxe.velquist";
    struct Case {
        const char* what;
        std::function<void()> make;
        fs::path named;  // the folder the message names
        std::string reason;
        bool needs_permissions = false;  // root writes into read-only folders all the same
    } const cases[] = {
        {"the folder is a file", [&] { std::ofstream(folder) << "not a folder"; }, folder,
         "Not a directory (os error 20)"},
        {"its parent is a file",
         [&] {
             // The data folder itself becomes a file, so the app folder beneath it cannot be
             // created; the message still names that app folder.
             fs::remove_all(data);
             std::ofstream(data) << "not a folder";
         },
         folder, "Not a directory (os error 20)"},
        {"its parent is read-only", [&] { fs::permissions(data, fs::perms::owner_read | fs::perms::owner_exec); },
         folder, "Permission denied (os error 13)", true},
        {"HOME is unset and the folder is a file",
         [&] {
             // Even with HOME unset, the expected message names the same folder under
             // XDG_DATA_HOME.
             env_.erase("HOME");
             std::ofstream(folder) << "not a folder";
         },
         folder, "Not a directory (os error 20)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The read-only case is skipped under an effective uid of 0, as the field's comment
        // explains.
        if (c.needs_permissions && ::geteuid() == 0) continue;
        // The owner's permissions are restored first because the read-only case leaves data
        // unwritable, and remove_all would then fail to empty it.
        fs::permissions(data, fs::perms::owner_all, fs::perm_options::add);
        fs::remove_all(data);
        fs::create_directories(data);
        // Put back because the HOME case erases it from env_, which is shared across iterations.
        env_["HOME"] = (root_ / "home").string();
        c.make();
        auto out = run("velquist-test");
        // Restored right after the run, so the next iteration and TearDown can delete the folder.
        fs::permissions(data, fs::perms::owner_all, fs::perm_options::add);
        const std::string message = "Cannot use the data folder " + c.named.string() + ": " + c.reason;
        EXPECT_EQ(out.exit_code, 101) << out.err;
        EXPECT_EQ(count(out.err, "dialog shown: Error\n"), 1u) << out.err;
        EXPECT_NE(out.err.find("dialog text: " + message + "\n"), std::string::npos) << out.err;
        EXPECT_NE(out.err.find("\n" + message + "\n"), std::string::npos) << out.err;
        EXPECT_TRUE(folder_empty("state")) << "a window was opened";
    }
}

TEST_F(Startup, StartingUpReadsNoFrontEndFile) {
    // The check needs strace at /usr/bin/strace.
    VELQUIST_NEEDS_TOOL(fs::exists("/usr/bin/strace"), "strace");
    // Up to the window's creation, where the missing runtime stops it.
    env_["VELQUIST_TEST_NO_RUNTIME"] = "1";
    env_["VELQUIST_TEST_ANSWER_DIALOG"] = "1";
    const fs::path trace = root_ / "trace.txt";
    // strace -f also follows the program's child processes and threads, and it records only open
    // and openat calls into the trace file. Because strace runs under xvfb-run, the trace covers
    // only the program.
    auto out = run("velquist-test", true,
                   {"/usr/bin/strace", "-f", "-e", "trace=open,openat", "-o", trace.string()});
    EXPECT_EQ(out.exit_code, 101) << out.err;
    std::ifstream in(trace);
    std::string line;
    std::size_t opens = 0;
    while (std::getline(in, line)) {
        ++opens;
        EXPECT_EQ(line.find("frontend-dist"), std::string::npos) << line;
        EXPECT_EQ(line.find("/dist/"), std::string::npos) << line;
        EXPECT_EQ(line.find("/frontend/"), std::string::npos) << line;
    }
    // Without this check, an empty or missing trace would let every check in the loop pass
    // vacuously.
    EXPECT_GT(opens, 0u) << "the trace recorded nothing";
}

TEST_F(Startup, NoDisplayIsAnErrorWhileRunningTheApplication) {
    // With no display and no xvfb-run, start-up gets past its setup steps and fails only while
    // running the application.
    auto out = run("velquist-test", /*with_display=*/false);
    EXPECT_EQ(out.exit_code, 101) << out.err;
    EXPECT_NE(out.err.find("\nerror while running the application: "), std::string::npos)
        << out.err;
}

TEST_F(Startup, TheShippedProgramIgnoresTheTestHooks) {
    // The test hooks are set, but the shipped binary must show none of their effects. It still
    // fails, without a display, at the running step.
    env_["VELQUIST_TEST_THREAD_ERROR"] = "11";
    env_["VELQUIST_TEST_VERSION"] = "0.1";
    auto out = run("velquist", /*with_display=*/false);
    EXPECT_EQ(out.exit_code, 101) << out.err;
    EXPECT_EQ(out.err.find("8MiB"), std::string::npos) << out.err;
    EXPECT_EQ(out.err.find("declaration"), std::string::npos) << out.err;
    EXPECT_NE(out.err.find("error while running the application: "), std::string::npos);
}

}  // namespace
