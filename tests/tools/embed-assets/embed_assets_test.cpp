// The generator's parts: the perfect-hash search, the script hash, the C++ literal writer, and
// the whole source for the fixture folder.
#include <gtest/gtest.h>

#include <set>

#include "tools/embed-assets/asset_source.h"
#include "tools/embed-assets/cpp_literal.h"
#include "tools/embed-assets/phf_search.h"
#include "tools/embed-assets/script_sources.h"

namespace embed {
namespace {

// Builds n distinct keys shaped like asset paths, so tests can scale the key count. For example,
// numbered(2) gives "/assets/file-0.js" and "/assets/file-1.js".
std::vector<std::string> numbered(std::size_t n) {
    std::vector<std::string> keys;
    for (std::size_t i = 0; i < n; ++i) keys.push_back("/assets/file-" + std::to_string(i) + ".js");
    return keys;
}

// For each key set, checks that the layout is a permutation and that key 0, passed as first, sits
// in slot 0. It also checks that looking up each key with the stored hash key and displacements
// returns the slot that order assigns it.
TEST(PhfSearch, EveryKeyGetsItsOwnSlotAndTheFirstKeySlotZero) {
    const std::vector<std::vector<std::string>> key_sets = {
        {"/index.html"},
        {"/index.html", "/assets/index-DyBZZ7bZ.js", "/icon512.png",
         "/assets/material-symbols-sharp-latin-wght-normal-BBYJgEBm.woff2",
         "/assets/index-DQNQQEol.css"},
        numbered(2),
        numbered(6),  // more than one bucket
        numbered(40),
        {"", "/"},
    };
    for (const auto& keys : key_sets) {
        SCOPED_TRACE(keys.size());
        const auto layout = search_phf(keys, 0);
        ASSERT_TRUE(layout);
        // There is one displacement pair per bucket of up to five keys: 1 key gives 1 bucket, 6
        // give 2 and 40 give 8.
        EXPECT_EQ(layout->disps.size(), (keys.size() + 4) / 5);
        ASSERT_EQ(layout->order.size(), keys.size());
        EXPECT_EQ(layout->order[0], 0u);
        // The set has as many elements as there are keys only if no key index appears in two
        // slots.
        std::set<std::size_t> seen(layout->order.begin(), layout->order.end());
        EXPECT_EQ(seen.size(), keys.size());
        for (std::size_t slot = 0; slot < keys.size(); ++slot) {
            const std::string& key = keys[layout->order[slot]];
            EXPECT_EQ(declaration::phf_slot(layout->hash_key, layout->disps, keys.size(), key),
                      slot)
                << key;
        }
    }
}

// Two searches over the same keys and the same first must agree, because the search starts from a
// fixed seed. order[0] checks that index 2 landed in slot 0.
TEST(PhfSearch, SameKeysSameLayout) {
    const auto keys = numbered(5);
    const auto a = search_phf(keys, 2), b = search_phf(keys, 2);
    ASSERT_TRUE(a && b);
    EXPECT_EQ(a->hash_key, b->hash_key);
    EXPECT_EQ(a->order, b->order);
    EXPECT_EQ(a->order[0], 2u);
}

// An empty key list yields an empty layout rather than a failed search.
TEST(PhfSearch, NoKeysGiveAnEmptyIndex) {
    const auto layout = search_phf({});
    ASSERT_TRUE(layout);
    EXPECT_TRUE(layout->disps.empty());
    EXPECT_TRUE(layout->order.empty());
}

// The cases cover upper-case tags and attributes, single-quoted and bare values, inline scripts
// with no src, and an attribute that merely ends in "src". They also cover tag names that only
// begin like "script" and a tag never closed by '>', which yields nothing.
TEST(ScriptSources, FindsScriptSrcInDocumentOrder) {
    const struct {
        std::string html;
        std::vector<std::string> srcs;
    } cases[] = {
        {R"(<script type="module" crossorigin src="/assets/a.js"></script>)", {"/assets/a.js"}},
        {R"(<SCRIPT SRC='/b.js'></SCRIPT><script src=c.js defer></script>)", {"/b.js", "c.js"}},
        {R"(<script>inline()</script><script data-src="x" src="/d.js"></script>)", {"/d.js"}},
        {R"(<scripts src="/no.js"><noscript src="/no.js"></noscript>)", {}},
        {R"(<link rel="stylesheet" href="/e.css">)", {}},
        {R"(<script src="/unterminated.js")", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(script_sources(c.html), c.srcs) << c.html;
}

TEST(ScriptSources, CspHashOfKnownText) {
    // SHA-256 of "abc", base64: ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0=
    const std::string abc = "abc";
    const auto hash = csp_sha256({reinterpret_cast<const std::uint8_t*>(abc.data()), abc.size()});
    EXPECT_EQ(hash, "'sha256-ungWv48Bz+pBQUDeXa4iI7ADYaOWF3qctBD/YfIAFa0='");
    // The eight-character prefix, 44 base64 characters and the closing quote make 53.
    EXPECT_EQ(hash.size(), 53u);
}

// Quote, backslash and '?' are always octal-escaped, and a NUL followed by '1' must stay two
// separate characters.
TEST(CppLiteral, EscapesEverythingThatCouldChangeMeaning) {
    const struct {
        std::string bytes, literal;
    } cases[] = {
        {"abc", "\"abc\""},
        {"\"\\?", "\"\\042\\134\\077\""},
        {std::string("\0"
                     "1",
                     2),
         "\"\\0001\""},  // an escape never swallows the next digit
        {"\xff\n", "\"\\377\\012\""},
        {"", "\"\""},
    };
    for (const auto& c : cases) {
        // The bytes go in as a raw span, so embedded NUL and 0xFF survive unchanged.
        const auto* p = reinterpret_cast<const std::uint8_t*>(c.bytes.data());
        EXPECT_EQ(cpp_string_literal({p, c.bytes.size()}), c.literal);
    }
    // With a width of 4, ten characters split into pieces of 4, 4 and 2, and each continuation
    // starts on a new line indented by four spaces.
    const std::string long_text(10, 'x');
    EXPECT_EQ(cpp_string_literal({reinterpret_cast<const std::uint8_t*>(long_text.data()), 10}, 4),
              "\"xxxx\"\n    \"xxxx\"\n    \"xx\"");
}

// Generates the source twice from the same folder and expects identical text, which depends on
// sorted reading and the fixed-seed hash search.
TEST(AssetSource, FixtureFolderGivesTheSameSourceEveryTime) {
    const auto files = read_folder(VELQUIST_SOURCE_DIR "/tests/fixtures/assets");
    ASSERT_EQ(files.size(), 5u);
    EXPECT_EQ(files[0].key, "/assets/index-DQNQQEol.css");  // read in key order
    const std::string a = asset_table_source(files, "fixture");
    EXPECT_EQ(a, asset_table_source(read_folder(VELQUIST_SOURCE_DIR "/tests/fixtures/assets"),
                                    "fixture"));
    // The first "// /" marks the first record, which must be index.html because it is placed in
    // slot 0.
    const auto first_record = a.find("// /");
    ASSERT_NE(first_record, std::string::npos);
    EXPECT_EQ(a.compare(first_record, 15, "// /index.html:"), 0);
    EXPECT_NE(a.find("AssetTableDescriptor fixture() {"), std::string::npos);
    EXPECT_NE(a.find("{CspHashKind::Script, \"'sha256-"), std::string::npos);
}

// A folder that does not exist must raise runtime_error, not return an empty list.
TEST(AssetSource, MissingFolderIsAnError) {
    EXPECT_THROW(read_folder(VELQUIST_SOURCE_DIR "/tests/fixtures/no-such-folder"),
                 std::runtime_error);
}

}  // namespace
}  // namespace embed
