/*
 * Tests reading a release manifest from JSON. read_manifest takes the version from `version` or
 * `name`, with leading v characters stripped, plus optional notes and pub_date. It accepts either
 * a `platforms` map of url and signature entries or a top-level url and signature, and it ignores
 * unknown members. decode_json_body turns body text into ordered JSON and refuses malformed text
 * or overly deep nesting with one fixed message.
 */
#include "shell/services/updater/manifest.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "shell/services/updater/body_json.h"

using namespace updater;
using ojson = nlohmann::ordered_json;

namespace {
// ojson::parse throws on malformed text, so every case passed here must be valid JSON.
std::expected<ReleaseManifest, std::string> read(const char* text) {
    return read_manifest(ojson::parse(text));
}
}  // namespace

TEST(ReleaseManifest, ReadsMembersAndIgnoresUnknownOnes) {
    auto m =
        read(R"({"version":"vv0.2.0-beta.1+b7","notes":"Fixes","pub_date":"2020-06-22T19:25:57Z",
        "platforms":{"windows-x86_64":{"url":"https://dl.example/p.zip","signature":"c2ln","extra":1}},
        "whatever":{"x":[1]}})");
    ASSERT_TRUE(m) << m.error();
    EXPECT_EQ(m->version.to_string(), "0.2.0-beta.1+b7");
    EXPECT_EQ(m->notes, "Fixes");
    ASSERT_TRUE(m->pub_date);
    ASSERT_TRUE(m->platforms);
    EXPECT_EQ(m->platforms->at("windows-x86_64").url, "https://dl.example/p.zip");
    EXPECT_EQ(m->platforms->at("windows-x86_64").signature, "c2ln");

    // The `name` member also supplies the version, and a manifest without `platforms` must carry
    // url and signature at the top level.
    auto by_name = read(R"({"name":"v1.0.0","url":"https://dl.example/a.exe","signature":"s"})");
    ASSERT_TRUE(by_name) << by_name.error();
    EXPECT_EQ(by_name->version.to_string(), "1.0.0");
    EXPECT_FALSE(by_name->notes);
    EXPECT_FALSE(by_name->pub_date);
    EXPECT_FALSE(by_name->platforms);
    EXPECT_EQ(by_name->url, "https://dl.example/a.exe");
}

// The top-level url is checked before the signature, pub_date errors name the failing component,
// and platform entry URLs must be absolute just like the top-level one. A root that is not an
// object is refused by type.
TEST(ReleaseManifest, ReaderErrors) {
    struct Case {
        const char* text;
        std::string error;
    } cases[] = {
        {R"({"version":"0.1.9"})", "the `url` field was not set on the updater response"},
        {R"({"version":"0.1.9","url":"https://dl.example/a"})",
         "the `signature` field was not set on the updater response"},
        {R"({"version":"0.2.0","pub_date":"2020-13-01T00:00:00Z","url":"https://d/a","signature":"s"})",
         "invalid value for `pub_date`: the `month` component is out of range"},
        {R"({"version":"0.2.0","pub_date":"yesterday","url":"https://d/a","signature":"s"})",
         "invalid value for `pub_date`: the `year` component could not be parsed"},
        {R"({"url":"https://d/a","signature":"s"})", "missing field `version`"},
        {R"({"version":"0.2","url":"https://d/a","signature":"s"})",
         "unexpected end of input while parsing minor version number"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"p.zip","signature":"s"}}})",
         "relative URL without a base"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"url":"https://d/p.zip"}}})",
         "missing field `signature`"},
        {R"({"version":"0.2.0","platforms":{"windows-x86_64":{"signature":"s"}}})",
         "missing field `url`"},
        {R"({"version":"0.2.0","url":"/a.exe","signature":"s"})", "relative URL without a base"},
        {R"({"version":2,"url":"https://d/a","signature":"s"})",
         "invalid type for `version`: expected a text"},
        {R"([1,2])", "invalid type: expected a release manifest object"},
    };
    for (const auto& c : cases) {
        auto m = read(c.text);
        ASSERT_FALSE(m) << c.text;
        EXPECT_EQ(m.error(), c.error) << c.text;
    }
}

TEST(ReleaseManifest, BodyDecodingIsBoundedAndKeepsMemberOrder) {
    const std::string decode_error = "error decoding response body";
    EXPECT_EQ(updater_test::error_text(decode_json_body("<html>oops</html>")), decode_error);
    EXPECT_EQ(updater_test::error_text(decode_json_body("")), decode_error);
    // Deep nesting must fail cleanly, never crash.
    std::string deep(100000, '[');
    EXPECT_EQ(updater_test::error_text(decode_json_body(deep + std::string(100000, ']'))),
              decode_error);
    // Nesting one level under kMaxManifestDepth still decodes.
    std::string ok(kMaxManifestDepth - 1, '[');
    EXPECT_TRUE(decode_json_body(ok + std::string(kMaxManifestDepth - 1, ']')));

    // Dumping gives the members in the order they were written, b before a, which ordered_json
    // keeps.
    auto raw = decode_json_body(R"({"version":"1.0.0","b":1,"a":2})");
    ASSERT_TRUE(raw);
    EXPECT_EQ(raw->dump(), R"({"version":"1.0.0","b":1,"a":2})");
}
