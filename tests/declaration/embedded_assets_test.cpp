// The table the build makes from the real front end: every asset is reachable and typed as the
// page needs it.
#include <gtest/gtest.h>

#include <set>

#include "declaration/asset_handler.h"

namespace declaration {
namespace {

TEST(EmbeddedAssets, HoldsTheFrontEndsFilesWithTheIndexPageFirst) {
    const AssetTable table(embedded_asset_descriptor());
    const auto records = table.iter();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].key, "/index.html");
    std::multiset<std::string> types;
    for (const AssetRecord& r : records) {
        SCOPED_TRACE(std::string(r.key));
        ASSERT_TRUE(table.get(r.key));
        const AssetAnswer a = answer_asset_request(table, "app://localhost" + std::string(r.key),
                                                   "app://localhost", "app://localhost");
        EXPECT_EQ(a.status, 200);
        EXPECT_EQ(a.body, *table.get(r.key));
        types.insert(a.content_type);
    }
    const std::multiset<std::string> expected = {"text/html", "text/javascript", "text/css",
                                                 "image/png", "application/font-woff"};
    EXPECT_EQ(types, expected);
}

TEST(EmbeddedAssets, IndexPageNamesItsScriptsHash) {
    const AssetTable table(embedded_asset_descriptor());
    const auto hashes = table.csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, CspHashKind::Script);
    // 53 characters means a quoted "sha256-" source holding the 44 base64 characters of a 32-byte
    // digest.
    EXPECT_EQ(hashes[0].text.size(), 53u);
    EXPECT_TRUE(hashes[0].text.starts_with("'sha256-"));
}

}  // namespace
}  // namespace declaration
