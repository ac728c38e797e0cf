/*
 * Exercises AssetTable over the fixture descriptor, whose entries hold Brotli streams of the files
 * in the fixture folder. get decodes a stream back to the plain file, iter exposes the stored
 * compressed streams in perfect-hash slot order, and csp_hashes gives a page's hash sources. A
 * damaged stream must read as absent without spoiling the other entries. brotli_decode is also
 * driven directly with streams of every shape, including ones the encoder flushes in parts or
 * opens with metadata. The helpers noise and text build incompressible and highly repetitive
 * inputs of an exact length.
 */
#include "declaration/asset_table.h"

#include <brotli/encode.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include <set>
#include <string>
#include <thread>

#include "declaration/brotli_decode.h"
#include "tests/declaration/fixture_assets.h"

namespace declaration {
namespace {

// The five keys the fixture table holds; the iter test compares them as a set, so their order here
// does not matter.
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

// get does no normalisation: a key without its leading slash, with a trailing slash, in another
// case or naming a folder must all miss.
TEST(AssetTable, GetFindsOnlyExactKeys) {
    const AssetTable table(fixture_asset_descriptor());
    for (const char* key :
         {"", "/", "index.html", "/index.htm", "/index.html/", "/INDEX.HTML", "/assets"})
        EXPECT_FALSE(table.get(key)) << key;
    // Thirteen bytes, the twelve of "/icon512.png" plus a NUL, so a match would mean the lookup
    // compared C strings instead of full lengths.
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
        // Recomputing each key's slot from the descriptor's hash key and displacements must give
        // the record's own position, which proves iter returns records in slot order.
        EXPECT_EQ(phf_slot(d.key, d.disps, d.entries.size(), r.key), slot) << r.key;
        // Stored bytes are the compressed stream: they differ from the plain file.
        EXPECT_NE(std::vector<std::uint8_t>(r.data.begin(), r.data.end()), fixture::read(r.key));
    }
    EXPECT_EQ(seen, std::set<std::string>(kKeys.begin(), kKeys.end()));
}

// The hash text is 53 characters: "'sha256-" (8), 44 base64 characters for the 32-byte digest, and
// the closing quote (1).
TEST(AssetTable, CspHashesNameTheIndexScript) {
    const AssetTable table(fixture_asset_descriptor());
    const auto hashes = table.csp_hashes("/index.html");
    ASSERT_EQ(hashes.size(), 1u);
    EXPECT_EQ(hashes[0].kind, CspHashKind::Script);
    EXPECT_EQ(hashes[0].text.size(), 53u);

    // sodium_init returns 0 on first use and 1 if already initialised, so only a negative value is
    // a failure.
    ASSERT_GE(sodium_init(), 0);
    const auto script = fixture::read(fixture::kScript);
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, script.data(), script.size());
    char b64[sodium_base64_ENCODED_LEN(sizeof digest, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    EXPECT_EQ(hashes[0].text, "'sha256-" + std::string(b64) + "'");
}

// Fixed-seed linear congruential generator: unsigned arithmetic wraps mod 2^32 and the top byte of
// each state is kept, so runs repeat exactly and the bytes barely compress.
std::vector<std::uint8_t> noise(std::size_t n) {
    std::vector<std::uint8_t> out(n);
    std::uint32_t x = 12345;
    for (auto& b : out) b = static_cast<std::uint8_t>((x = x * 1103515245u + 12345u) >> 24);
    return out;
}

// Lines "task N due friday" with N = i * 7919 % 1000, for example i = 1 gives 919 and i = 2 gives
// 838; the text compresses well, and resize cuts the last line so the length is exactly n.
std::vector<std::uint8_t> text(std::size_t n) {
    std::vector<std::uint8_t> out;
    for (std::size_t i = 0; out.size() < n; ++i) {
        const std::string line = "task " + std::to_string(i * 7919 % 1000) + " due friday\n";
        out.insert(out.end(), line.begin(), line.end());
    }
    out.resize(n);
    return out;
}

// Appends b to a copy of a, so the parts can be joined inline in the test table.
std::vector<std::uint8_t> operator+(std::vector<std::uint8_t> a, const std::vector<std::uint8_t>& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

// A stream the build does not write: optionally a metadata block first, then each part flushed
// into meta-blocks of its own.
std::vector<std::uint8_t> streamed(const std::vector<std::vector<std::uint8_t>>& parts,
                                   bool metadata_first) {
    // Default allocators; the instance is destroyed once FINISH has drained all output.
    BrotliEncoderState* enc = BrotliEncoderCreateInstance(nullptr, nullptr, nullptr);
    std::vector<std::uint8_t> out;
    // Feeds one operation through 4096-byte output chunks until the input is consumed and the
    // encoder holds no pending output, so a long part may take many calls.
    const auto run = [&](BrotliEncoderOperation op, const std::vector<std::uint8_t>& in) {
        std::size_t avail_in = in.size();
        const std::uint8_t* next_in = in.data();
        do {
            std::uint8_t chunk[4096];
            std::size_t avail_out = sizeof chunk;
            std::uint8_t* next_out = chunk;
            EXPECT_TRUE(BrotliEncoderCompressStream(enc, op, &avail_in, &next_in, &avail_out,
                                                    &next_out, nullptr));
            out.insert(out.end(), chunk, next_out);
        } while (avail_in != 0 || BrotliEncoderHasMoreOutput(enc));
    };
    if (metadata_first) run(BROTLI_OPERATION_EMIT_METADATA, {'n', 'o', 't', 'e'});
    // Each FLUSH closes the meta-blocks for its part, so a multi-part stream never announces its
    // whole length up front.
    for (const auto& part : parts) run(BROTLI_OPERATION_FLUSH, part);
    run(BROTLI_OPERATION_FINISH, {});
    BrotliEncoderDestroyInstance(enc);
    return out;
}

TEST(AssetTable, DamagedStreamCountsAsAbsent) {
    // Slot 0's stream is copied into an owned vector so each damaged variant can be derived from
    // it.
    const auto good = fixture_asset_descriptor().index.entries[0].data;
    const std::vector<std::uint8_t> whole(good.begin(), good.end());
    std::vector<std::uint8_t> truncated(whole.begin(), whole.end() - 3);
    std::vector<std::uint8_t> trailing = whole;
    trailing.push_back(0);
    // Cut where the output has already outgrown the stored size.
    auto long_text = fixture::brotli(text(200000));
    long_text.resize(long_text.size() / 2);
    const std::vector<std::vector<std::uint8_t>> cases = {
        truncated, trailing, {}, {0xFF, 0xFF, 0xFF, 0xFF}, long_text};
    // Only slot 0 is replaced, so the script must still decode: one bad stream must not poison the
    // table.
    for (const auto& stream : cases) {
        const fixture::IndexReplaced damaged(stream);
        const AssetTable table(damaged.descriptor);
        EXPECT_FALSE(table.get("/index.html")) << stream.size() << " bytes";
        EXPECT_TRUE(table.get(fixture::kScript));
    }
}

// Every shape of stream comes out whole, through many 4096-byte buffers where the file is
// long, whatever the decoder's memory held from the stream before (small after large and the
// other way round, so the same table runs twice). A stream written at once in one meta-block
// announces its length, so the buffer grows straight to it and keeps no spare room.
TEST(BrotliDecode, EveryStreamShapeComesOutWhole) {
    const struct {
        std::string name;
        std::vector<std::uint8_t> plain, stream;
        bool exact;  // one meta-block: the capacity is the length
    } cases[] = {
        {"text, window 24", text(200000), fixture::brotli(text(200000)), true},
        {"text, window 18", text(150000), fixture::brotli(text(150000), 18), true},
        {"text, window 17", text(100000), fixture::brotli(text(100000), 17), true},
        {"text, window 16", text(60000), fixture::brotli(text(60000), 16), true},
        {"text, window 10", text(20000), fixture::brotli(text(20000), 10), false},
        {"empty", {}, fixture::brotli({}), false},
        {"noise stored as it is, beyond the kept memory", noise(700000),
         fixture::brotli(noise(700000)), false},
        {"small noise", noise(3000), fixture::brotli(noise(3000)), false},
        {"flushed parts", text(30000) + text(90000), streamed({text(30000), text(90000)}, false),
         false},
        {"metadata first", text(50000), streamed({text(50000)}, true), false},
    };

    // The second round runs the same table again, so large cases follow small ones and small
    // follow large.
    for (int round = 0; round < 2; ++round) {
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            const auto out = brotli_decode(c.stream);
            ASSERT_TRUE(out);
            EXPECT_EQ(*out, c.plain);
            if (c.exact) {
                // Checked only for single-meta-block streams, whose announced length lets the
                // buffer be sized once.
                EXPECT_EQ(out->capacity(), c.plain.size());
            }
        }
    }
    // A decode on a thread that has not decoded before must give the same bytes as on this one.
    std::thread other([&] { EXPECT_EQ(brotli_decode(cases[0].stream), cases[0].plain); });
    other.join();
}

TEST(AssetTable, NoDisplacementsMeansNoRecord) {
    // With no displacements, phf_slot finds no slot for any key, whatever the hash key and entry
    // count.
    EXPECT_FALSE(phf_slot(42, {}, 5, "/index.html"));
    const AssetTable table(fixture_asset_descriptor());
    EXPECT_EQ(table.csp_hashes(fixture::kScript).size(), 1u);  // the empty per-page map adds none
}

}  // namespace
}  // namespace declaration
