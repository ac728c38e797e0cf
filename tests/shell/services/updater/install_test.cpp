/*
 * Tests install_package, which writes a downloaded package into a fresh folder under the context's
 * temp base, starts the installer through a launcher and ends the process. Harness wires an
 * InstallContext to a FakeLauncher and records cleanup, launch and exit as events. Each test can
 * then check their order, and check that nothing runs when installing fails before the start.
 * Random bytes come from a counter, so folder suffixes are predictable.
 */
#include "shell/services/updater/install.h"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <regex>

#include "../support/service_call.h"
#include "error_text.h"
#include "fake_launcher.h"
#include "shell/services/updater/installer_kind.h"
#include "zip_fixture.h"

using namespace updater;
namespace fs = std::filesystem;
using updater_test::ZipEntry;

namespace {

// Each harness owns its own temporary folder, so folders() lists only what a single install left
// behind.
struct Harness {
    testing_support::TempDir tmp;
    updater_test::FakeLauncher launcher;
    std::vector<std::string> events;
    InstallContext ctx;
    Update update;
    std::map<std::string, std::string> env;

    Harness() {
        update.app_name = "velquist";
        update.version = *declaration::SemVer::parse("0.2.0");
        ctx.temp_base = tmp.path();
        // The counter is static, so it is shared by every harness in the process and suffixes keep
        // changing from one test to the next.
        ctx.random = [](std::uint8_t* b, std::size_t n) { randombytes(b, n); };
        ctx.launcher = &launcher;
        // Environment lookups go to the `env` map, so a test sets SYSTEMROOT without touching the
        // real environment.
        ctx.env = [this](const std::string& n) -> std::optional<std::string> {
            auto it = env.find(n);
            return it == env.end() ? std::nullopt : std::optional(it->second);
        };
        // Cleanup and exit only record an event, so exit_process returns instead of ending the
        // test run.
        ctx.cleanup = [this] { events.push_back("cleanup"); };
        ctx.exit_process = [this](int code) { events.push_back("exit " + std::to_string(code)); };
        launcher.on_launch = [this] { events.push_back("launch"); };
    }
    static void randombytes(std::uint8_t* b, std::size_t n) {
        static std::uint8_t next = 0;
        for (std::size_t i = 0; i < n; ++i) b[i] = next++;
    }
    std::expected<void, std::string> install(const std::vector<std::uint8_t>& package) {
        return install_package(update, package, ctx);
    }
    std::vector<fs::path> folders() const {
        std::vector<fs::path> out;
        for (const auto& e : fs::directory_iterator(tmp.path())) out.push_back(e.path());
        return out;
    }
};

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

std::string read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

}  // namespace

TEST(Install, NsisPackageIsWrittenStartedAndTheProcessEnds) {
    Harness h;
    // The explicit length 14 keeps the embedded zero byte; this package, which starts with MZ, is
    // written as an .exe.
    ASSERT_TRUE(h.install(bytes(std::string("MZ\x90\x00 installer", 14))));
    auto folders = h.folders();
    ASSERT_EQ(folders.size(), 1u);
    // The folder is named from the app name, the version, -updater- and six letters or digits
    // drawn from the random bytes.
    EXPECT_TRUE(std::regex_match(folders[0].filename().string(),
                                 std::regex("velquist-0\\.2\\.0-updater-[A-Za-z0-9]{6}")))
        << folders[0];
    // Only the owner may read, write or enter the folder; group and other bits are all clear.
    EXPECT_EQ(fs::status(folders[0]).permissions() & fs::perms::all, fs::perms::owner_all);
    auto file = folders[0] / "velquist-0.2.0-installer.exe";
    EXPECT_EQ(read(file), std::string("MZ\x90\x00 installer", 14));
    ASSERT_EQ(h.launcher.launched.size(), 1u);
    EXPECT_EQ(h.launcher.launched[0].program, file.string());
    EXPECT_EQ(h.launcher.launched[0].parameters, "/P /R /UPDATE /ARGS");
    // Cleanup comes before the launch, and exit code 0 follows a successful start.
    EXPECT_EQ(h.events, (std::vector<std::string>{"cleanup", "launch", "exit 0"}));
}

TEST(Install, WindowsInstallerGoesThroughMsiexec) {
    Harness h;
    // With SYSTEMROOT set, msiexec is taken from its System32 folder.
    h.env["SYSTEMROOT"] = "C:\\Windows";
    h.update.program_args = {"--mode=a b"};
    std::vector<std::uint8_t> msi = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 1, 2};
    ASSERT_TRUE(h.install(msi));
    auto file = h.folders().at(0) / "velquist-0.2.0-installer.msi";
    EXPECT_EQ(read(file).size(), msi.size());
    const auto& l = h.launcher.launched.at(0);
    EXPECT_EQ(l.program, "C:\\Windows\\System32\\msiexec.exe");
    // The blank in the program argument makes it quoted, with doubled quotes inside the
    // LAUNCHAPPARGS value.
    EXPECT_EQ(l.parameters,
              "/i " + file.string() +
                  R"( /passive /promptrestart AUTOLAUNCHAPP=True LAUNCHAPPARGS="--mode=""a b""")");
}

TEST(Install, ZippedPackageStartsTheInstallerInside) {
    Harness h;
    // The archive holds a text file and an .msi; the .msi is extracted into the temporary folder
    // and passed to msiexec as its second argument.
    auto zip = updater_test::make_zip({{"notes.txt", "x"}, {"velquist_0.2.0_x64_en-US.msi", "MSI"}},
                                      h.tmp.path() / "p.zip");
    ASSERT_TRUE(h.install(zip));
    const auto& l = h.launcher.launched.at(0);
    // Without SYSTEMROOT in the environment, msiexec is named without a folder.
    EXPECT_EQ(l.program, "msiexec.exe");
    EXPECT_EQ(l.args.at(1), (h.folders().at(0) / "velquist_0.2.0_x64_en-US.msi").string());
}

TEST(Install, FailuresBeforeTheStartLeaveTheProcessRunning) {
    struct Case {
        const char* name;
        std::vector<ZipEntry> zip;  // empty: use `raw`
        std::string raw;
        std::string error;
    };

    // Each case fails before any launch: unrecognised bytes, an empty package, an archive with no
    // installer the code accepts, and an entry whose path climbs out of the extraction folder.
    const Case cases[] = {
        {"unknown format", {}, "#!/bin/sh\n", kInvalidBinaryFormat},
        {"empty package", {}, "", kInvalidBinaryFormat},
        {"zip without installer", {{"VELQUIST.EXE", "MZ"}}, "", kNoBinaryInArchive},
        {"zip that climbs out",
         {{"../escape.exe", "MZ"}},
         "",
         "Invalid zip archive: entry outside the extraction folder `../escape.exe`"},
    };
    for (const auto& c : cases) {
        Harness h;
        auto package =
            c.zip.empty() ? bytes(c.raw) : updater_test::make_zip(c.zip, h.tmp.path() / "p.zip");
        auto r = h.install(package);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
        EXPECT_TRUE(h.launcher.launched.empty()) << c.name;
        EXPECT_TRUE(h.events.empty()) << c.name;
        // Besides the missing launch and events, the temporary folder must be removed again, and
        // the climbing entry must never be written one level above the temp base.
        EXPECT_TRUE(h.folders().empty()) << c.name;  // the temporary folder is gone again
        EXPECT_FALSE(fs::exists(h.tmp.path().parent_path() / "escape.exe"));
    }
}

TEST(Install, InstallerThatCannotStartFailsWithoutExit) {
    Harness h;
    h.launcher.fail_with = "No such file or directory";
    auto r = h.install(bytes("MZ"));
    EXPECT_EQ(updater_test::error_text(r), "No such file or directory");
    // Cleanup has already run when the launch fails, but no exit follows, and the folder is
    // removed.
    EXPECT_EQ(h.events, (std::vector<std::string>{"cleanup", "launch"}));
    EXPECT_TRUE(h.folders().empty());
}

TEST(Install, UnwritableTemporaryFolderFailsWithTheSystemsText) {
    Harness h;
    // A temp base that does not exist makes the folder creation fail, and the system's message is
    // passed through unchanged.
    h.ctx.temp_base = h.tmp.path() / "missing";
    EXPECT_EQ(updater_test::error_text(h.install(bytes("MZ"))), "No such file or directory");
    EXPECT_TRUE(h.launcher.launched.empty());
}

TEST(Install, TemporaryFolderFromEnvironment) {
    auto lookup = [](std::map<std::string, std::string> env) {
        return [env](const std::string& n) -> std::optional<std::string> {
            auto it = env.find(n);
            return it == env.end() ? std::nullopt : std::optional(it->second);
        };
    };
    // Without TMPDIR, or with an empty or relative one, /tmp is used; an absolute TMPDIR is taken
    // as it stands.
    EXPECT_EQ(temp_base_from_env(lookup({})), "/tmp");
    EXPECT_EQ(temp_base_from_env(lookup({{"TMPDIR", "/var/tmp/me"}})), "/var/tmp/me");
    EXPECT_EQ(temp_base_from_env(lookup({{"TMPDIR", ""}})), "/tmp");
    EXPECT_EQ(temp_base_from_env(lookup({{"TMPDIR", "relative"}})), "/tmp");
}
