/*
 * Runs platform::GioOpener against real GIO while keeping every effect inside temporary
 * directories. The XDG variables point GIO at a private application folder whose default handler
 * for directories, PDFs and octet streams is a shell script appending its argument to
 * launched.txt. Each test gets a fresh session bus from GTestDBus and a fresh attachment to open.
 * Revealing is checked both with a fake file manager spawned on that bus, which the test expects
 * to log the shown URI, and without one, where the folder is opened through the handler instead.
 */
#include <gio/gio.h>
#include <gtest/gtest.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "shell/platform/opener.h"
#include "tests/shell/services/support/service_call.h"

// posix_spawn is given environ so the fake file manager inherits this process's environment,
// including the session bus address that g_test_dbus_up sets.
extern char** environ;

namespace {
namespace stdfs = std::filesystem;
using namespace std::chrono_literals;

std::string read_all(const stdfs::path& p) {
    std::ifstream in(p);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

bool wait_for_file(const stdfs::path& p) {
    // The handler runs as a separate process, so its output is polled every 50 ms up to 300 times,
    // about 15 seconds; the result is whether the file exists at the end.
    for (int i = 0; i < 300 && !stdfs::exists(p); ++i) std::this_thread::sleep_for(50ms);
    return stdfs::exists(p);
}

// Every test runs on a private session bus, and the only application GIO may start is a script
// that writes down the URI it was given: nothing reaches the real desktop. GIO reads the
// desktop's folders once per process, so they are set up once for all the tests.
class GioOpenerTest : public ::testing::Test {
  protected:
    static void SetUpTestSuite() {
        // The suite directory lives behind a static pointer so it outlasts every test, and it is
        // deleted only in TearDownTestSuite.
        suite = new testing_support::TempDir;
        const stdfs::path data = suite->path() / "data", config = suite->path() / "config";
        stdfs::create_directories(data / "applications");
        stdfs::create_directories(config);
        const stdfs::path script = suite->path() / "record.sh";
        // printf '%s\n' "$1" writes the argument verbatim, spaces and non-ASCII included, and >>
        // appends, so a second launch would add a line and fail the exact-equality checks.
        std::ofstream(script) << "#!/bin/sh\nprintf '%s\\n' \"$1\" >> " << launched().string()
                              << "\n";
        // owner_all includes the execute bit; without it the Exec line could not run the script.
        stdfs::permissions(script, stdfs::perms::owner_all);
        std::ofstream(data / "applications/velquist-record.desktop")
            << "[Desktop Entry]\nType=Application\nName=Record\nExec=" << script.string()
            << " %u\nMimeType=inode/directory;application/pdf;application/octet-stream;\n";
        std::ofstream(config / "mimeapps.list")
            << "[Default Applications]\ninode/directory=velquist-record.desktop\n"
               "application/pdf=velquist-record.desktop\n"
               "application/octet-stream=velquist-record.desktop\n";
        // The temporary data folder comes before /usr/share in XDG_DATA_DIRS, so its desktop entry
        // takes precedence while the system folder stays searchable.
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_DATA_DIRS", (data.string() + ":/usr/share").c_str(), 1);
        setenv("XDG_CONFIG_HOME", config.c_str(), 1);
        setenv("XDG_CONFIG_DIRS", config.c_str(), 1);
    }
    static void TearDownTestSuite() { delete suite; }
    static stdfs::path launched() { return suite->path() / "launched.txt"; }

    void SetUp() override {
        // A launched.txt left by an earlier test would satisfy wait_for_file and fail the check
        // that no folder was opened.
        stdfs::remove(launched());
        bus = g_test_dbus_new(G_TEST_DBUS_NONE);
        g_test_dbus_up(bus);
        folder = tmp.path() / "attachments/u";
        stdfs::create_directories(folder);
        item = folder / "mon devoir é.pdf";
        std::ofstream(item) << "pdf";
    }
    void TearDown() override {
        // manager stays 0 unless start_file_manager ran; waitpid reaps it before its bus is taken
        // down.
        if (manager > 0) {
            kill(manager, SIGTERM);
            waitpid(manager, nullptr, 0);
        }
        g_test_dbus_down(bus);
        g_object_unref(bus);
    }

    // The stand-in file manager, with its name owned on the private bus.
    void start_file_manager() {
        const std::string program = std::string(VELQUIST_BINARY_DIR) + "/fake-file-manager";
        const std::string log = shown.string();
        char* argv[] = {const_cast<char*>(program.c_str()), const_cast<char*>(log.c_str()),
                        nullptr};
        ASSERT_EQ(posix_spawn(&manager, argv[0], nullptr, nullptr, argv, environ), 0);
        // The fake file manager creates the log path plus ".ready" once it is up, so reveal is
        // only called after its name is owned on the bus.
        ASSERT_TRUE(wait_for_file(shown.string() + ".ready"));
    }

    std::string uri(const stdfs::path& p) {
        // The expected URI is built by GIO itself, so the test never escapes the spaces and é by
        // hand.
        GFile* f = g_file_new_for_path(p.c_str());
        char* u = g_file_get_uri(f);
        std::string out = u;
        g_free(u);
        g_object_unref(f);
        return out;
    }

    static inline testing_support::TempDir* suite = nullptr;
    testing_support::TempDir tmp;
    stdfs::path shown = tmp.path() / "shown.txt";
    stdfs::path folder, item;
    GTestDBus* bus = nullptr;
    pid_t manager = 0;
    platform::GioOpener opener;
};

TEST_F(GioOpenerTest, AMissingFileGivesTheSystemText) {
    // The parent directory does not exist either, so the failure comes from the system and must
    // carry non-empty text.
    auto r = opener.open_path("/nonexistent-velquist/mon devoir.pdf");
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

TEST_F(GioOpenerTest, OpensAFileWithItsApplication) {
    ASSERT_TRUE(opener.open_path(item)) << "the recording application was not started";
    ASSERT_TRUE(wait_for_file(launched()));
    // GIO hands an application a local file by its path.
    EXPECT_EQ(read_all(launched()), item.string() + "\n");
}

TEST_F(GioOpenerTest, RevealAsksTheFileManagerToShowTheItem) {
    start_file_manager();
    ASSERT_TRUE(opener.reveal(item));
    EXPECT_EQ(read_all(shown), uri(item) + "\n");
    EXPECT_FALSE(stdfs::exists(launched())) << "the folder was opened as well";
}

TEST_F(GioOpenerTest, WithoutAFileManagerRevealOpensTheFolder) {
    ASSERT_TRUE(opener.reveal(item));
    ASSERT_TRUE(wait_for_file(launched()));
    // The handler receives the containing folder as a local path, not a URI.
    EXPECT_EQ(read_all(launched()), folder.string() + "\n");
}

}  // namespace
