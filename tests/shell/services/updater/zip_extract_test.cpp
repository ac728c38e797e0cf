/*
 * Tests check that the first bytes of a package select its format, that zip archives built in
 * memory by make_zip unpack into a folder, and that the installer is found there. Each test works
 * in a fresh TempDir. It checks the value or error text that extract_zip and find_installer
 * return, and counts what is left on disk with count_files. A refused archive must leave nothing
 * written. The one exception is an entry that inflates past its recorded size, which leaves one
 * empty file.
 */
#include "shell/services/updater/zip_extract.h"

#include <gtest/gtest.h>

#include "../support/service_call.h"
#include "error_text.h"
#include "shell/services/updater/installer_kind.h"
#include "zip_fixture.h"

using namespace updater;
using updater_test::make_zip;
using updater_test::ZipEntry;
namespace fs = std::filesystem;

namespace {

// Counts every entry under dir at any depth, directories included, so an empty subfolder counts as
// one.
std::size_t count_files(const fs::path& dir) {
    std::size_t n = 0;
    for (auto it = fs::recursive_directory_iterator(dir); it != fs::recursive_directory_iterator();
         ++it)
        ++n;
    return n;
}

}  // namespace

// Each prefix must map to its format. The Unknown cases include recognised prefixes cut short by
// one byte, empty input and unrelated text.
TEST(PackageFormat, FirstBytes) {
    struct Case {
        std::vector<std::uint8_t> bytes;
        PackageFormat format;
    } cases[] = {
        {{'P', 'K', 3, 4}, PackageFormat::Zip},
        {{'P', 'K', 5, 6}, PackageFormat::Zip},
        {{'P', 'K', 7, 8, 0}, PackageFormat::Zip},
        {{0x50, 0x4B, 0x30, 0x30, 0x50, 0x4B, 0x03, 0x04}, PackageFormat::Zip},
        {{'P', 'K', 3}, PackageFormat::Unknown},
        {{'P', 'K', 1, 2}, PackageFormat::Unknown},
        {{'M', 'Z'}, PackageFormat::Nsis},
        {{'M'}, PackageFormat::Unknown},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1, 9}, PackageFormat::Msi},
        {{0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A}, PackageFormat::Unknown},
        {{}, PackageFormat::Unknown},
        {{'#', '!', '/', 'b'}, PackageFormat::Unknown},
    };
    for (const auto& c : cases) EXPECT_EQ(detect_package_format(c.bytes), c.format);
}

// "sub/" is added as a directory entry, so extraction has to create sub/ before sub/inner.exe can
// be written there.
TEST(ZipExtract, ExtractsAndFindsTheLowerCaseInstaller) {
    testing_support::TempDir tmp;
    auto zip = make_zip(
        {{"readme.txt", "hi"}, {"sub/", ""}, {"sub/inner.exe", "MZ"}, {"velquist.msi", "MSI"}},
        tmp.path() / "a.zip");
    fs::create_directory(tmp.path() / "out");
    ASSERT_TRUE(extract_zip(zip, tmp.path() / "out"));
    EXPECT_TRUE(fs::is_regular_file(tmp.path() / "out/sub/inner.exe"));
    auto found = find_installer(tmp.path() / "out");
    ASSERT_TRUE(found) << found.error();
    EXPECT_EQ(found->filename(), "velquist.msi");  // inner.exe is not directly in the folder
}

// Extension matching is case-sensitive: neither ".EXE" nor ".Msi" counts, so the lookup fails with
// kNoBinaryInArchive.
TEST(ZipExtract, UpperCaseExtensionIsNoInstaller) {
    testing_support::TempDir tmp;
    auto zip = make_zip({{"VELQUIST.EXE", "MZ"}, {"setup.Msi", "x"}}, tmp.path() / "a.zip");
    ASSERT_TRUE(extract_zip(zip, tmp.path()));
    EXPECT_EQ(updater_test::error_text(find_installer(tmp.path())), kNoBinaryInArchive);
}

TEST(ZipExtract, RefusesEntriesThatLeaveTheFolderAndWritesNothing) {
    // In the cases where a valid entry such as ok.exe comes first, passing requires extract_zip to
    // check every entry before it writes any of them.
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
        const char* error;
    } cases[] = {
        {"climbing",
         {{"ok.exe", "MZ"}, {"../escape.exe", "MZ"}},
         "Invalid zip archive: entry outside the extraction folder `../escape.exe`"},
        {"climbing inside a path",
         {{"a/../../escape.exe", "MZ"}},
         "Invalid zip archive: entry outside the extraction folder `a/../../escape.exe`"},
        {"backslashes",
         {{"..\\escape.exe", "MZ"}},
         "Invalid zip archive: entry outside the extraction folder `..\\escape.exe`"},
        {"absolute",
         {{"/tmp/abs.exe", "MZ"}},
         "Invalid zip archive: entry outside the extraction folder `/tmp/abs.exe`"},
        {"drive letter",
         {{"C:/abs.exe", "MZ"}},
         "Invalid zip archive: entry outside the extraction folder `C:/abs.exe`"},
        {"symbolic link",
         {{"ok.exe", "MZ"}, {"link.exe", "/etc/passwd", true}},
         "Invalid zip archive: symbolic link entry `link.exe`"},
    };
    for (const auto& c : cases) {
        testing_support::TempDir tmp;
        // make_zip deletes its scratch a.zip after reading it back, so before extraction tmp holds
        // only "out".
        auto zip = make_zip(c.entries, tmp.path() / "a.zip");
        fs::create_directory(tmp.path() / "out");
        auto r = extract_zip(zip, tmp.path() / "out");
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
        EXPECT_EQ(count_files(tmp.path()), 1u) << c.name;  // only the empty "out"
    }
}

// Extraction first uses the default limits, and its error text shows a cap of 4096 entries, which
// 5000 exceeds.
TEST(ZipExtract, BoundsAgainstArchiveBombs) {
    testing_support::TempDir tmp;
    std::vector<ZipEntry> many;
    for (int i = 0; i < 5000; ++i) many.push_back({"f" + std::to_string(i), ""});
    auto r = extract_zip(make_zip(many, tmp.path() / "many.zip"), tmp.path());
    EXPECT_EQ(updater_test::error_text(r), "Invalid zip archive: more than 4096 entries");
    EXPECT_EQ(count_files(tmp.path()), 0u);

    // The sizes the directory records are judged before anything is written, one entry too
    // large or several that are only together ...
    struct Case {
        const char* name;
        std::vector<ZipEntry> entries;
    } cases[] = {
        {"one entry", {{"small.exe", "MZ"}, {"zeros.bin", std::string(1 << 20, '\0')}}},
        {"entries within the bound each",
         {{"a.bin", std::string(400, '\0')},
          {"b.bin", std::string(400, '\0')},
          {"setup.exe", "MZ" + std::string(398, '\0')}}},
    };
    for (const auto& c : cases) {
        auto big = make_zip(c.entries, tmp.path() / "big.zip");
        // Compression keeps these archives small, so the refusal must come from the recorded
        // uncompressed sizes and not from the archive's own size. In the second case 400 + 400 +
        // 400 = 1200 bytes passes the 1000-byte total, though each entry stays under it.
        EXPECT_LT(big.size(), 10000u) << c.name;
        auto r2 = extract_zip(big, tmp.path(), ZipLimits{4096, 1000});
        EXPECT_EQ(updater_test::error_text(r2),
                  "Invalid zip archive: more than 1000 bytes uncompressed")
            << c.name;
        EXPECT_EQ(count_files(tmp.path()), 0u) << c.name;
    }

    // ... and an entry that inflates beyond what the directory says stops at that size.
    auto lying = make_zip({{"zeros.exe", std::string(1 << 20, '\0')}}, tmp.path() / "lie.zip");
    std::string text(lying.begin(), lying.end());
    // The first entry now claims 10 bytes, which is under the 1000-byte limit, so the directory
    // check passes and writing begins.
    updater_test::set_recorded_size(text, 10);
    auto r3 = extract_zip({reinterpret_cast<const std::uint8_t*>(text.data()), text.size()},
                          tmp.path(), ZipLimits{4096, 1000});
    EXPECT_EQ(updater_test::error_text(r3),
              "Invalid zip archive: entry larger than its recorded size `zeros.exe`");
    // The file is created, but the test requires it to be empty, so none of the inflated bytes may
    // stay on disk.
    ASSERT_EQ(count_files(tmp.path()), 1u);
    EXPECT_EQ(fs::file_size(tmp.path() / "zeros.exe"), 0u);
}

TEST(ZipExtract, DamagedArchiveFailsWithTheReadersMessage) {
    testing_support::TempDir tmp;
    // These bytes start with a prefix that FirstBytes treats as Zip but end after seven bytes, so
    // the reader's own failure message must come through.
    std::vector<std::uint8_t> junk = {'P', 'K', 3, 4, 1, 2, 3};
    auto r = extract_zip(junk, tmp.path());
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(), "Not a zip archive");
}
