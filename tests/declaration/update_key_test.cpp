// The key a build trusts for updates is never the test key, whose secret key is in the repository.
#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>
#include <string>

#include "declaration/declaration_build_values.h"

TEST(UpdateKey, TheBuildDoesNotTrustTheTestKey) {
    std::ifstream in(std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/update-signing/update.pub",
                     std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    const std::string pub = text.str();
    ASSERT_FALSE(pub.empty());
    std::string b64(sodium_base64_encoded_len(pub.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(b64.data(), b64.size(), reinterpret_cast<const unsigned char*>(pub.data()),
                      pub.size(), sodium_base64_VARIANT_ORIGINAL);
    b64.pop_back();
    EXPECT_EQ(declaration::kUpdatePubkey.size(), b64.size());  // a key of the same form
    EXPECT_NE(declaration::kUpdatePubkey, b64);
}
