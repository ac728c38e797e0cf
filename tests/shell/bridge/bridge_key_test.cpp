/*
 * Checks the Z85 encoder against fixed vectors, checks that each generated bridge key is 20
 * characters from the Z85 alphabet and differs from the others, and checks that the page script
 * gets the key as an escaped string literal in place of its placeholder.
 */
#include <gtest/gtest.h>

#include <set>

#include "shell/bridge/dispatcher.h"

namespace shell {
namespace {

TEST(BridgeKey, Z85MatchesTheReferenceVector) {
    const std::uint8_t hello[] = {0x86, 0x4F, 0xD2, 0x6F, 0xB5, 0x59, 0xF7, 0x5B};
    // Z85 turns every 4 bytes into 5 characters, so 8 bytes become 10.
    EXPECT_EQ(z85_encode(hello, sizeof hello), "HelloWorld");
    const std::uint8_t extremes[] = {0, 0, 0, 0, 0xff, 0xff, 0xff, 0xff};
    EXPECT_EQ(z85_encode(extremes, sizeof extremes), "00000%nSc0");
}

TEST(BridgeKey, IsTwentyZ85CharactersAndFreshEachTime) {
    const std::string alphabet =
        "0123456789abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ.-:+=^!/*?&<>()[]{}@%$#";
    std::set<std::string> seen;
    for (int i = 0; i < 8; ++i) {
        std::string key = make_bridge_key();
        // In Z85, 20 characters carry 16 bytes.
        EXPECT_EQ(key.size(), 20u);
        EXPECT_EQ(key.find_first_not_of(alphabet), std::string::npos) << key;
        seen.insert(key);
    }
    EXPECT_EQ(seen.size(), 8u);
}

TEST(BridgeKey, ScriptCarriesTheKeyAsAStringLiteral) {
    // The key holds a single quote and a backslash. In the double-quoted literal only the
    // backslash is escaped.
    std::string script = render_bridge_script("ab'c\\d");
    EXPECT_NE(script.find(R"(const KEY = "ab'c\\d";)"), std::string::npos);
    EXPECT_EQ(script.find("@BRIDGE_KEY@"), std::string::npos);
    EXPECT_NE(script.find("__HOST_BRIDGE__"), std::string::npos);
}

}  // namespace
}  // namespace shell
