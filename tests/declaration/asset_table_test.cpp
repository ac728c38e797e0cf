#include "declaration/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>

#include "declaration/brotli_decode.h"
#include "tests/declaration/fixture_assets.h"

namespace declaration {
namespace {

const std::vector<std::string> kKeys = {"/index.html", fixture::kScript, fixture::kStyle,
                                        fixture::kFont, fixture::kIcon};

TEST(AssetTable, GetGivesEachFilesPlainBytes) {
    const AssetTable table(fixture_asset_descriptor());
    for (const std::string& key : kKeys) {
        const auto bytes = table.get(key);
        ASSERT_TRUE(bytes) << key;
        EXPECT_EQ(*bytes, fixture::read(key)) << key;
    }
}

TEST(AssetTable, GetFindsOnlyExactKeys) {
    const AssetTable table(fixture_asset_descriptor());
    for (const char* key :
         {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/assets"})
        EXPECT_FALSE(table.get(key)) << key;
    EXPECT_FALSE(table.get(std::string_view("/icon512.png\0", 13)));
}

TEST(AssetTable, IterYieldsStoredStreamsInSlotOrder) {
    const AssetTable table(fixture_asset_descriptor());
    const auto records = table.iter();
    ASSERT_EQ(records.size(), 5u);
    EXPECT_EQ(records[0].key, "/index.html");
    std::set<std::string> seen;
    for (std::size_t slot = 0; slot < records.size(); ++slot) {
        const AssetRecord& r = records[slot];
        seen.emplace(r.key);
        const auto d = table.descriptor().index;
        EXPECT_EQ(phf_slot(d.key, d.disps, d.entries.size(), r.key), slot) << r.key;
        // Stored bytes are the compressed stream: they differ from the plain file.
        EXPECT_NE(std::vector<std::uint8_t>(r.data.begin(), r.data.end()), fixture::read(r.key));
    }
    EXPECT_EQ(seen, std::set<std::string>(kKeys.begin(), kKeys.end()));
}

TEST(AssetTable, CspHashesNameTheIndexScript) {
    const AssetTable table(fixture_asset_descriptor());
    const auto hashes = table.csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, CspHashKind::Script);
    EXPECT_EQ(hashes[0].text.size(), 53u);

    ASSERT_GE(sodium_init(), 0);
    const auto script = fixture::read(fixture::kScript);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, script.data(), script.size());
    char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    EXPECT_EQ(hashes[0].text, "'sha256-" + std::string(b64) + "'");
}

// The fixture's table with slot 0's stream replaced.
struct Damaged {
    std::vector<AssetRecord> records;
    std::vector<std::uint8_t> stream;
    AssetTableDescriptor descriptor;

    explicit Damaged(std::vector<std::uint8_t> bytes) : stream(std::move(bytes)) {
        descriptor = fixture_asset_descriptor();
        records.assign(descriptor.index.entries.begin(), descriptor.index.entries.end());
        records[0].data = stream;
        descriptor.index.entries = records;
    }
};

TEST(AssetTable, DamagedStreamCountsAsAbsent) {
    const auto good = fixture_asset_descriptor().index.entries[0].data;
    const std::vector<std::uint8_t> whole(good.begin(), good.end());
    std::vector<std::uint8_t> truncated(whole.begin(), whole.end() - 3);
    std::vector<std::uint8_t> trailing = whole;
    trailing.push_back(0);
    const std::vector<std::vector<std::uint8_t>> cases = {
        truncated, trailing, {}, {0xFF, 0xFF, 0xFF, 0xFF}};
    for (const auto& stream : cases) {
        const Damaged damaged(stream);
        const AssetTable table(damaged.descriptor);
        EXPECT_FALSE(table.get("/index.html")) << stream.size() << " bytes";
        EXPECT_TRUE(table.get(fixture::kScript));
    }
}

TEST(BrotliDecode, StreamsLongerThanOneBufferComeOutWhole) {
    // Many 4096-byte buffers in and out, as the real font needs; incompressible bytes make the
    // stream as long as the file.
    std::vector<std::uint8_t> plain(50000);
    std::uint32_t x = 12345;
    for (auto& b : plain) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    std::vector<std::uint8_t> stream(BrotliEncoderMaxCompressedSize(plain.size()));
    std::size_t size = stream.size();
    ASSERT_TRUE(BrotliEncoderCompress(11, 24, BROTLI_MODE_GENERIC, plain.size(), plain.data(),
                                      &size, stream.data()));
    stream.resize(size);
    ASSERT_GT(stream.size(), 4096u * 3);
    EXPECT_EQ(brotli_decode(stream), plain);
}

TEST(AssetTable, NoDisplacementsMeansNoRecord) {
    EXPECT_FALSE(phf_slot(42, {}, 5, "/index.html"));
    const AssetTable table(fixture_asset_descriptor());
    EXPECT_EQ(table.csp_hashes(fixture::kScript).size(), 1u);  // the empty per-page map adds none
}

}  // namespace
}  // namespace declaration
