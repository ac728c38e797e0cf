/*
 * Tests how a download is chosen from a release manifest. platform_keys lists the keys to try:
 * target-arch-bundle first, then target-arch, with the bundle form dropped for an unknown bundle
 * type. select_download takes the first listed key present in `platforms`, or the top-level url
 * and signature when the manifest has no platforms map.
 */
#include "shell/services/updater/platform_keys.h"

#include <gtest/gtest.h>

using namespace updater;

namespace {
// Each entry names its key in both url and signature, so a test can tell which entry was chosen.
ReleaseManifest with_platforms(std::initializer_list<const char*> keys) {
    ReleaseManifest m;
    m.platforms.emplace();
    for (const char* k : keys)
        (*m.platforms)[k] = {std::string("https://d/") + k, std::string("sig-") + k};
    return m;
}
}  // namespace

TEST(PlatformKeys, OrderAndUnknownKind) {
    EXPECT_EQ(platform_keys("windows", "x86_64", "msi"),
              (std::vector<std::string>{"windows-x86_64-msi", "windows-x86_64"}));
    EXPECT_EQ(platform_keys("windows", "x86_64", "unknown"),
              (std::vector<std::string>{"windows-x86_64"}));
}

TEST(PlatformKeys, SelectionFallsBackInOrder) {
    auto keys = platform_keys("windows", "x86_64", "msi");
    // Map order does not matter, but key order does, so the msi entry wins when both exist.
    auto both = select_download(with_platforms({"windows-x86_64", "windows-x86_64-msi"}), keys);
    ASSERT_TRUE(both);
    EXPECT_EQ(both->url, "https://d/windows-x86_64-msi");
    auto second = select_download(with_platforms({"linux-x86_64", "windows-x86_64"}), keys);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->signature, "sig-windows-x86_64");

    ReleaseManifest flat;
    flat.url = "https://d/flat.msi";
    flat.signature = "s";
    auto f = select_download(flat, keys);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->url, "https://d/flat.msi");
}

// The error lists every key tried, in order, quoted and in brackets; an empty platforms map fails
// too.
TEST(PlatformKeys, NoEntryNamesEveryKeyTried) {
    auto r = select_download(with_platforms({"darwin-aarch64", "windows-aarch64"}),
                             platform_keys("windows", "x86_64", "msi"));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error(),
              "None of the fallback platforms `[\"windows-x86_64-msi\", \"windows-x86_64\"]` were "
              "found in the "
              "response `platforms` object");
    EXPECT_FALSE(select_download(with_platforms({}), {"windows-x86_64"}));
}
