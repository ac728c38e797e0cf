/*
 * Tests check_for_update against a FakeHttp that maps each URL to a canned response and records
 * every request. The config helper describes an installed 0.1.9 windows x86_64 msi build. The
 * manifest helper builds a release whose only platform entry matches that build. Each test varies
 * one thing: the offered version, the endpoint answers, the config, or the body size. A result is
 * an expected holding either an error text or an optional Update, and an empty optional means no
 * update is offered.
 */
#include "shell/services/updater/check.h"

#include <gtest/gtest.h>

#include "error_text.h"
#include "fake_http.h"

using namespace updater;
using updater_test::FakeHttp;
using updater_test::FakeResponse;

namespace {

const std::string kA = "https://a.example/updates/latest.json";
const std::string kB = "https://b.example/updates/latest.json";

// The current_exe path has a parent directory, which the check needs; AssemblyFailures shows that
// a bare file name is refused.
CheckConfig config(std::vector<std::string> endpoints) {
    CheckConfig c;
    c.settings.endpoints = std::move(endpoints);
    c.current_version = *declaration::SemVer::parse("0.1.9");
    c.app_name = "velquist";
    c.os = "windows";
    c.arch = "x86_64";
    c.package_kind = "msi";
    c.current_exe = [] {
        return std::expected<std::filesystem::path, std::string>("/opt/velquist/velquist");
    };
    return c;
}

FakeResponse json_body(const std::string& text) {
    return {200, {}, {text}, {}};
}

// The only platform key is windows-x86_64, the os and arch of config, so the entry is found under
// the second fallback name because msi has no key of its own.
std::string manifest(const std::string& version) {
    return R"({"version":")" + version +
           R"(","platforms":{"windows-x86_64":{"url":"https://dl.example/p.exe","signature":"sig"}}})";
}

}  // namespace

// An update is offered only when the manifest version orders above 0.1.9. A leading v is accepted,
// a prerelease of 0.1.9 orders below it, and 0.1.9+build.1 orders above it, so that one is
// offered.
TEST(UpdateCheck, VersionRuleDecidesTheOffer) {
    struct Case {
        const char* version;
        bool offered;
    } cases[] = {
        {"0.1.9", false},       {"v0.1.9", false},     {"0.1.8", false},        {"0.1.10", true},
        {"0.2.0-beta.1", true}, {"0.1.9-rc.1", false}, {"0.1.9+build.1", true}, {"1.0.0", true},
        {"0.0.99", false},      {"v0.2.0", true},
    };
    for (const auto& c : cases) {
        FakeHttp http;
        http.responses[kA] = json_body(manifest(c.version));
        auto r = check_for_update(config({kA}), http);
        ASSERT_TRUE(r) << c.version << ": " << r.error();
        EXPECT_EQ(r->has_value(), c.offered) << c.version;
    }
}

TEST(UpdateCheck, PrereleaseAndBuildOrdering) {
    // The rule the check applies, as the version type orders it.
    const char* ascending[] = {
        "0.1.9-alpha", "0.1.9-alpha.1", "0.1.9-alpha.beta", "0.1.9-beta.2", "0.1.9-beta.11",
        "0.1.9-rc.1",  "0.1.9",         "0.1.9+a",          "0.1.9+a.b",    "0.1.10"};
    // Each adjacent pair must compare strictly less, so numeric prerelease parts compare as
    // numbers (beta.2 before beta.11), and a plain release sits between its prereleases and its
    // build-tagged forms.
    for (std::size_t i = 1; i < std::size(ascending); ++i)
        EXPECT_LT(*declaration::SemVer::parse(ascending[i - 1]),
                  *declaration::SemVer::parse(ascending[i]))
            << ascending[i - 1] << " < " << ascending[i];
}

// The Update drops the v from the version and takes the url and signature of the matched entry,
// the notes, and the config's program_args; raw_json keeps the manifest's own key order, and with
// no caller headers the single request asks for application/json.
TEST(UpdateCheck, OfferCarriesTheChosenEntryAndRawManifest) {
    FakeHttp http;
    http.responses[kA] = json_body(R"({"version":"v0.2.0","notes":"n","zeta":1,"platforms":{
        "windows-x86_64":{"url":"https://dl.example/p.exe","signature":"sig"}}})");
    auto c = config({kA});
    c.program_args = {"--flag"};
    auto r = check_for_update(c, http);
    ASSERT_TRUE(r && *r);
    const Update& u = **r;
    EXPECT_EQ(u.version.to_string(), "0.2.0");
    EXPECT_EQ(u.current_version.to_string(), "0.1.9");
    EXPECT_EQ(u.download_url, "https://dl.example/p.exe");
    EXPECT_EQ(u.signature, "sig");
    EXPECT_EQ(u.notes, "n");
    EXPECT_EQ(u.raw_json.begin().key(), "version");
    EXPECT_EQ(u.program_args, std::vector<std::string>{"--flag"});
    ASSERT_EQ(http.requests.size(), 1u);
    EXPECT_EQ(http.requests[0].headers, (Headers{{"Accept", "application/json"}}));
}

// A 204 or an unparsable body ends the check at A, while a failing status, a transport error or a
// manifest missing fields moves on to B. When nothing succeeds, a bare status never replaces an
// earlier error text, two transport errors leave the later one, and with no error text the generic
// fetch message is returned.
TEST(UpdateCheck, EndpointOutcomes) {
    struct Case {
        const char* name;
        FakeResponse a, b;
        std::string error;  // empty: success
        bool offered;
        std::size_t requests;
    } cases[] = {
        {"204 ends at once", {204, {}, {}, {}}, json_body(manifest("0.2.0")), "", false, 1},
        {"500 everywhere",
         {500, {}, {"oops"}, {}},
         {503, {}, {}, {}},
         "Could not fetch a valid release JSON from the remote",
         false,
         2},
        {"500 then a manifest", {500, {}, {}, {}}, json_body(manifest("0.2.0")), "", true, 2},
        {"no answer then a manifest",
         {0, {}, {}, "error sending request for url (x)"},
         json_body(manifest("0.2.0")),
         "",
         true,
         2},
        {"no answer anywhere",
         {0, {}, {}, "error sending request for url (a)"},
         {0, {}, {}, "error sending request for url (b)"},
         "error sending request for url (b)",
         false,
         2},
        {"error kept past a later 404",
         {0, {}, {}, "error sending request for url (a)"},
         {404, {}, {}, {}},
         "error sending request for url (a)",
         false,
         2},
        {"not JSON ends at once", json_body("<html>"), json_body(manifest("0.2.0")),
         "error decoding response body", false, 1},
        {"reader error then a manifest", json_body(R"({"version":"0.2.0"})"),
         json_body(manifest("0.2.0")), "", true, 2},
        {"reader error remembered",
         json_body(R"({"version":"0.1.9"})"),
         {500, {}, {}, {}},
         "the `url` field was not set on the updater response",
         false,
         2},
        {"same version without usable entry",
         json_body(
             R"({"version":"0.1.9","platforms":{"linux-x86_64":{"url":"https://d/x","signature":"s"}}})"),
         {},
         "None of the fallback platforms `[\"windows-x86_64-msi\", \"windows-x86_64\"]` were found "
         "in the response `platforms` object",
         false,
         1},
    };
    // The platform lookup runs even for a version that is not newer, so a manifest lacking both
    // fallback keys fails at A without trying B, whose response is left empty.
    for (const auto& c : cases) {
        FakeHttp http;
        http.responses[kA] = c.a;
        http.responses[kB] = c.b;
        auto r = check_for_update(config({kA, kB}), http);
        if (c.error.empty()) {
            ASSERT_TRUE(r) << c.name << ": " << r.error();
            EXPECT_EQ(r->has_value(), c.offered) << c.name;
        } else {
            ASSERT_FALSE(r) << c.name;
            EXPECT_EQ(r.error(), c.error) << c.name;
        }
        // The request count shows whether the check stopped at A or went on to B.
        EXPECT_EQ(http.requests.size(), c.requests) << c.name;
    }
}

// Configuration faults are reported before any request: no endpoints, an executable path with no
// parent directory, or the error text that current_exe itself returns.
TEST(UpdateCheck, AssemblyFailures) {
    FakeHttp http;
    EXPECT_EQ(updater_test::error_text(check_for_update(config({}), http)),
              "Updater does not have any endpoints set.");
    auto no_parent = config({kA});
    no_parent.current_exe = [] {
        return std::expected<std::filesystem::path, std::string>("velquist");
    };
    EXPECT_EQ(updater_test::error_text(check_for_update(no_parent, http)),
              "Failed to determine updater package extract path.");
    auto missing = config({kA});
    missing.current_exe = [] {
        return std::expected<std::filesystem::path, std::string>(
            std::unexpected("No such file or directory"));
    };
    EXPECT_EQ(updater_test::error_text(check_for_update(missing, http)),
              "No such file or directory");
    EXPECT_TRUE(http.requests.empty());
}

// The placeholders expand to the os, arch, current version and package kind, not to target; target
// only picks the platforms key custom. allow_downgrades lets 0.1.0 be offered, and a caller accept
// header in lowercase replaces the default Accept.
TEST(UpdateCheck, PlaceholdersTargetDowngradesAndAcceptHeader) {
    FakeHttp http;
    http.responses["https://a.example/windows/x86_64/0.1.9/msi"] = json_body(
        R"({"version":"0.1.0","platforms":{"custom":{"url":"https://d/c.exe","signature":"s"}}})");
    auto c = config({"https://a.example/{{target}}/{{arch}}/{{current_version}}/{{bundle_type}}"});
    c.target = "custom";
    c.allow_downgrades = true;
    c.request.headers = {{"accept", "text/plain"}, {"X-Token", "t"}};
    auto r = check_for_update(c, http);
    ASSERT_TRUE(r) << r.error();
    ASSERT_TRUE(*r);
    EXPECT_EQ((*r)->download_url, "https://d/c.exe");
    EXPECT_EQ(http.requests[0].headers, (Headers{{"accept", "text/plain"}, {"X-Token", "t"}}));
}

// A manifest of exactly 64 KiB is accepted and one byte more fails as a decoding error, even when
// the body arrives in two chunks.
TEST(UpdateCheck, ManifestSizeBoundAndExchangeBounds) {
    // A manifest padded with notes to `size` bytes.
    auto padded = [](std::size_t size) {
        std::string text = manifest("0.2.0");
        // The inserted text is 11 characters, and position 10 falls just inside the empty notes
        // string, so the filler becomes the notes value.
        text.insert(1, R"("notes":"",)");
        text.insert(10, std::string(size - text.size(), 'n'));
        return text;
    };
    struct Case {
        std::size_t size;
        bool offered;
    } cases[] = {{64 << 10, true}, {(64 << 10) + 1, false}};
    for (const auto& c : cases) {
        FakeHttp http;
        const std::string text = padded(c.size);
        ASSERT_EQ(text.size(), c.size);
        // In pieces, as a connection delivers them.
        http.responses[kA] = {200, {}, {text.substr(0, 40000), text.substr(40000)}, {}};
        auto r = check_for_update(config({kA}), http);
        if (c.offered) {
            ASSERT_TRUE(r && *r) << c.size;
            // The notes length is the padded size less the plain manifest and the 11 inserted
            // characters, which is exactly the filler.
            EXPECT_EQ((*r)->notes->size(), c.size - manifest("0.2.0").size() - 11);
        } else {
            EXPECT_EQ(updater_test::error_text(r), "error decoding response body") << c.size;
        }
        // The check is bounded as the download is.
        ASSERT_TRUE(http.requests[0].bounds);
        EXPECT_EQ(http.requests[0].bounds->window, std::chrono::seconds(30));
        EXPECT_EQ(http.requests[0].bounds->min_bytes, 1024u);
        EXPECT_EQ(http.requests[0].bounds->head, std::chrono::seconds(30));
    }
}
