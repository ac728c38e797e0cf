/*
 * Checks that asset_key turns a candidate path into a table key with exactly one leading slash,
 * folding backslashes and repeated slashes and dropping "." segments and a trailing slash, while
 * ".." segments stay as written.
 */
#include "declaration/asset_key.h"

#include <gtest/gtest.h>

namespace declaration {
namespace {

TEST(AssetKey, NormalisesSeparatorsButNeverResolvesParents) {
    const struct {
        std::string_view candidate, key;
    } cases[] = {
        {"index.html", "/index.html"},
        {"/index.html", "/index.html"},
        {"assets//index-DyBZZ7bZ.js", "/assets/index-DyBZZ7bZ.js"},
        {"assets\\index-DyBZZ7bZ.js", "/assets/index-DyBZZ7bZ.js"},
        {"./assets/./x.js", "/assets/x.js"},
        {"assets/../index.html", "/assets/../index.html"},
        {"../../etc/passwd", "/../../etc/passwd"},
        {"", "/"},
        {"/./", "/"},
        {"a/", "/a"},
    };
    for (const auto& c : cases) EXPECT_EQ(asset_key(c.candidate), c.key) << c.candidate;
}

}  // namespace
}  // namespace declaration
