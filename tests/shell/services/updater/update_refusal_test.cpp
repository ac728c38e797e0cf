// Tampered signatures and hostile archives go through verification and installation as a
// downloaded package does: each is refused before anything starts, and nothing lands outside
// the temporary folder.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <sstream>

#include "../support/service_call.h"
#include "fake_launcher.h"
#include "shell/services/updater/install.h"
#include "shell/services/updater/minisign.h"
#include "test_text.h"
#include "tests/support/needed_tool.h"
#include "zip_fixture.h"

using namespace updater;
namespace fs = std::filesystem;
using updater_test::b64;
using updater_test::read_file;
using updater_test::ZipEntry;

namespace {

// Holds update.key and update.pub, the test signing pair that verify_minisign checks signatures
// against.
const fs::path kSigningDir = fs::path(VELQUIST_SOURCE_DIR) / "tests/fixtures/update-signing";

// Single quotes keep a path with spaces as one shell word in the minisign command lines.
std::string quoted(const fs::path& p) {
    return "'" + p.string() + "'";
}

// Signs with the minisign tool; `legacy` makes the signature over the file itself.
std::string sign(const fs::path& key, const fs::path& file, bool legacy = false) {
    // Any earlier signature is removed first, so a run that fails cannot return a stale file.
    const fs::path sig = file.string() + ".minisig";
    fs::remove(sig);
    // -x writes the signature next to the file and -t sets the trusted comment. Standard input
    // comes from /dev/null, so the tool can never wait for typed input.
    std::string cmd = std::string(MINISIGN_PROGRAM) + " -S -q" + (legacy ? " -l" : "") + " -s " +
                      quoted(key) + " -m " + quoted(file) + " -x " + quoted(sig) +
                      " -t 'velquist 0.2.0' </dev/null >/dev/null 2>&1";
    // A nonzero exit gives an empty text, which the loop then asserts against.
    if (std::system(cmd.c_str()) != 0) return {};
    return read_file(sig);
}

// Writes the bytes unchanged in binary mode and replaces any earlier file.
void write(const fs::path& p, const std::vector<std::uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()),
               static_cast<std::streamsize>(bytes.size()));
}

// Swaps the line at a zero-based index and ends every line with a newline, even when the input's
// last line had none.
std::string with_line(const std::string& text, std::size_t index, const std::string& line) {
    std::istringstream in(text);
    std::string out, l;
    for (std::size_t i = 0; std::getline(in, l); ++i) out += (i == index ? line : l) + "\n";
    return out;
}

// Every path below `root`, so a stray file anywhere shows.
std::vector<std::string> tree(const fs::path& root) {
    std::vector<std::string> out;
    // Paths are made relative to root and sorted, so the checks below see stable names.
    for (const auto& e : fs::recursive_directory_iterator(root))
        out.push_back(fs::relative(e.path(), root).string());
    std::sort(out.begin(), out.end());
    return out;
}

}  // namespace

TEST(UpdateRefusal, TamperedSignaturesAndHostileArchives) {
    // Skips the test when the minisign path is empty or does not exist.
    VELQUIST_NEEDS_TOOL(!std::string(MINISIGN_PROGRAM).empty() && fs::exists(MINISIGN_PROGRAM),
                        "the minisign tool");
    testing_support::TempDir tmp;
    const fs::path work = tmp.path() / "work";  // packages and signatures made here
    const fs::path temp = tmp.path() / "temp";  // the system's temporary folder for the install
    fs::create_directories(work);
    fs::create_directories(temp);
    const std::string pubkey = b64(read_file(kSigningDir / "update.pub"));
    const fs::path key = kSigningDir / "update.key";

    // A second key pair, made now, stands for a stranger's.
    const std::string gen = std::string(MINISIGN_PROGRAM) + " -G -W -p " +
                            quoted(work / "stranger.pub") + " -s " + quoted(work / "stranger.key") +
                            " </dev/null >/dev/null 2>&1";
    // -W creates the key without a password, so signing with it needs no input.
    ASSERT_EQ(std::system(gen.c_str()), 0);

    const std::string msi = "\xD0\xCF\x11\xE0\xA1\xB1\x1A\xE1 installer";
    auto zip = [&](const std::vector<ZipEntry>& entries) {
        return updater_test::make_zip(entries, work / "scratch.zip");
    };
    std::vector<ZipEntry> crowd;
    // The 5,000 small entries plus the installer go over the 4096-entry limit that the last row
    // expects.
    for (int i = 0; i < 5000; ++i) crowd.push_back({"f" + std::to_string(i) + ".txt", "x"});
    crowd.push_back({"velquist_0.2.0_x64_en-US.msi", msi});
    // A path outside work and temp; the check after the loop asserts that nothing is ever written
    // there.
    const std::string absolute_name = (tmp.path() / "absolute.exe").string();

    struct Case {
        const char* name;
        std::vector<std::uint8_t> package;
        // Gives the signature text for the package file.
        std::function<std::string(const fs::path&)> signature;
        std::string error;  // empty: accepted and its installer started
    };
    const std::vector<std::uint8_t> nsis = {'M', 'Z', 0x90, 0, ' ', 'o', 'k'};
    auto good = [&](const fs::path& f) { return sign(key, f); };
    // Only the first two rows are accepted: a prehashed signature and a legacy signature made with
    // -l from the same key. Every other row fails either at the signature or at unpacking the
    // archive.
    const Case cases[] = {
        {"prehashed signature", nsis, good, ""},
        {"legacy signature", nsis, [&](const fs::path& f) { return sign(key, f, true); }, ""},
        {"another key", nsis, [&](const fs::path& f) { return sign(work / "stranger.key", f); },
         kKeyMismatch},
        {"signature of another file", nsis,
         [&](const fs::path&) {
             // The signature is genuine but was made over other.exe, so it does not match
             // package.bin.
             write(work / "other.exe", {'M', 'Z', 'x'});
             return sign(key, work / "other.exe");
         },
         kVerificationFailed},
        {"changed trusted comment", nsis,
         [&](const fs::path& f) {
             return with_line(sign(key, f), 2, "trusted comment: velquist 9.9.9");
         },
         kVerificationFailed},
        {"truncated signature", nsis,
         [&](const fs::path& f) {
             auto s = sign(key, f);
             // Cutting the text in half leaves the signature lines incomplete, which
             // verify_minisign reports as invalid encoding.
             return s.substr(0, s.size() / 2);
         },
         kInvalidEncoding},
        {"zip entry climbing out", zip({{"../escape.exe", "MZ"}, {"velquist.msi", msi}}), good,
         "Invalid zip archive: entry outside the extraction folder `../escape.exe`"},
        {"zip entry with an absolute name", zip({{absolute_name, "MZ"}, {"velquist.msi", msi}}),
         good, "Invalid zip archive: entry outside the extraction folder `" + absolute_name + "`"},
        {"zip symbolic link entry", zip({{"velquist.msi", (tmp.path() / "work").string(), true}}),
         good, "Invalid zip archive: symbolic link entry `velquist.msi`"},
        {"zip of many thousand entries", zip(crowd), good,
         "Invalid zip archive: more than 4096 entries"},
    };

    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row starts from an empty temp folder, so tree(temp) sees only what that row wrote.
        fs::remove_all(temp);
        fs::create_directories(temp);
        const fs::path file = work / "package.bin";
        write(file, c.package);
        const std::string sig = c.signature(file);
        ASSERT_FALSE(sig.empty());

        updater_test::FakeLauncher launcher;
        InstallContext ctx;
        ctx.temp_base = temp;
        // Gives predictable bytes for random names. The static counter keeps counting across rows
        // and wraps at 256 because it is a uint8_t.
        ctx.random = [](std::uint8_t* b, std::size_t n) {
            static std::uint8_t next = 0;
            for (std::size_t i = 0; i < n; ++i) b[i] = next++;
        };
        ctx.launcher = &launcher;
        // No environment variable is ever found.
        ctx.env = [](const std::string&) { return std::optional<std::string>(); };
        ctx.cleanup = [] {};
        int exited = -1;
        // exit_process only records the code, so -1 means the install never asked to exit.
        ctx.exit_process = [&](int code) { exited = code; };
        Update update;
        update.app_name = "velquist";
        update.version = *declaration::SemVer::parse("0.2.0");

        // The order a download goes through: the signature first, then the package itself.
        auto result = verify_minisign(pubkey, b64(sig), c.package);
        // install_package runs only when the signature check passed, so a refused signature never
        // reaches unpacking.
        if (result) result = install_package(update, c.package, ctx);

        if (c.error.empty()) {
            EXPECT_TRUE(result) << result.error();
            EXPECT_EQ(launcher.launched.size(), 1u);
            EXPECT_EQ(exited, 0);
        } else {
            ASSERT_FALSE(result);
            EXPECT_EQ(result.error(), c.error);
            // A refused package must not start any installer or exit the process.
            EXPECT_TRUE(launcher.launched.empty());
            EXPECT_EQ(exited, -1);
        }
        // Beside the work and temporary folders nothing has appeared, and nothing of the
        // refused archives was unpacked.
        auto top = tree(tmp.path());
        for (const auto& p : top) {
            // Entries may appear only under work and temp, and no extracted escape.exe may exist
            // anywhere under the test folder.
            EXPECT_TRUE(p.starts_with("work") || p.starts_with("temp")) << p;
            EXPECT_EQ(p.find("escape.exe"), std::string::npos) << p;
        }
        if (!c.error.empty()) {
            // A refused install must leave the temp folder empty.
            EXPECT_EQ(tree(temp), std::vector<std::string>{});  // a failed install leaves nothing
        }
    }
    // Checked once, after all rows: the entry with an absolute name was never written to that
    // path.
    EXPECT_FALSE(fs::exists(absolute_name));
}
