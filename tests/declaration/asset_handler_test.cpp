/*
 * Checks answer_asset_request against the fixture assets. Each URL in the table must answer 200
 * with a fixed fixture body, an origin header and a content type. HTML bodies are repaired to
 * valid UTF-8 while other files keep their bytes, and a table with no assets answers 500 with the
 * decoded path in plain text. Headers are compared in order, and success and failure answers list
 * them differently.
 */
#include "declaration/asset_handler.h"

#include <gtest/gtest.h>

#include "declaration/utf8_lossy.h"
#include "tests/declaration/fixture_assets.h"

namespace declaration {
namespace {

constexpr std::string_view kOrigin = "app://localhost";

struct Case {
    std::string url;
    std::string served;  // fixture key whose bytes make the body
    std::string content_type;
};

// Query, fragment, trailing slash, doubled slash, "." component, backslash and encoded slash all
// reach the same script. Unknown paths, bad escapes and other origins or hosts get the page
// instead. A missing .png answered by the page reads as text/html, while missing.svg keeps
// image/svg+xml.
const Case kCases[] = {
    {"app://localhost/", "/index.html", "text/html"},
    {"app://localhost", "/index.html", "text/html"},
    {"app://localhost/Calendar", "/index.html", "text/html"},
    {"app://localhost/Settings/", "/index.html", "text/html"},
    {"app://localhost/index", "/index.html", "text/html"},
    {"app://localhost/assets/index-DyBZZ7bZ.js?v=2#top", fixture::kScript, "text/javascript"},
    {"app://localhost/assets/index-DyBZZ7bZ.js#frag?not-a-query", fixture::kScript,
     "text/javascript"},
    {"app://localhost/assets/index-DyBZZ7bZ.js/", fixture::kScript, "text/javascript"},
    {"app://localhost/assets%2Findex-DyBZZ7bZ.js", fixture::kScript, "text/javascript"},
    {"app://localhost/assets//index-DyBZZ7bZ.js", fixture::kScript, "text/javascript"},
    {"app://localhost/assets/./index-DyBZZ7bZ.js", fixture::kScript, "text/javascript"},
    {"app://localhost/assets\\index-DyBZZ7bZ.js", fixture::kScript, "text/javascript"},
    {"app://localhost/assets/index-DQNQQEol.css", fixture::kStyle, "text/css"},
    {std::string("app://localhost") + fixture::kFont, fixture::kFont, "application/font-woff"},
    {"app://localhost/icon512.png", fixture::kIcon, "image/png"},
    {"app://localhost/velquist.png", "/index.html", "text/html"},
    {"app://localhost/missing.svg", "/index.html", "image/svg+xml"},
    {"app://localhost/assets/../index.html", "/index.html", "text/html"},
    // The page answers for a ".js" path it does not have: its bytes sniff as HTML first.
    {"app://localhost/assets/../assets/index-DyBZZ7bZ.js", "/index.html", "text/html"},
    {"app://localhost/%zz%4", "/index.html", "text/html"},
    {"app://localhost/%FF%FE", "/index.html", "text/html"},
    {"app://localhost/%69ndex.html", "/index.html", "text/html"},
    {"https://elsewhere.example/assets/index-DyBZZ7bZ.js", "/index.html", "text/html"},
    {"app://localhost.example/assets/index-DyBZZ7bZ.js", "/index.html", "text/html"},
};

TEST(AssetHandler, AnswersEveryRequestFromTheTable) {
    const AssetTable table(fixture_asset_descriptor());
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.url);
        // The same origin is passed as both string arguments, and it comes back in the
        // Access-Control-Allow-Origin header.
        const AssetAnswer a = answer_asset_request(table, c.url, kOrigin, kOrigin);
        EXPECT_EQ(a.status, 200);
        const decltype(a.headers) headers = {{"Access-Control-Allow-Origin", "app://localhost"},
                                             {"Content-Type", c.content_type}};
        EXPECT_EQ(a.headers, headers);
        EXPECT_EQ(a.content_type, c.content_type);
        EXPECT_EQ(a.body, fixture::read(c.served));
    }
}

// HTML is read as UTF-8: invalid sequences become U+FFFD; other files keep their bytes.
TEST(AssetHandler, HtmlBodiesAreMadeValidUtf8) {
    const struct {
        std::string page, body;
    } cases[] = {
        {"<p>caf\xC3\xA9</p>", "<p>caf\xC3\xA9</p>"},
        {"<p>\xFF ok \xE2\x82</p>", "<p>\xEF\xBF\xBD ok \xEF\xBF\xBD</p>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.page);
        // The page is brotli-compressed and served for the root, so the repair runs on the
        // decompressed bytes.
        const fixture::IndexReplaced replaced(
            fixture::brotli(std::vector<std::uint8_t>(c.page.begin(), c.page.end())));
        const AssetTable table(replaced.descriptor);
        const AssetAnswer a = answer_asset_request(table, "app://localhost/", kOrigin, kOrigin);
        EXPECT_EQ(std::string(a.body.begin(), a.body.end()), c.body);
    }
    const AssetTable table(fixture_asset_descriptor());
    const AssetAnswer icon = answer_asset_request(table, "app://localhost/icon512.png", kOrigin,
                                                  kOrigin);
    // The icon is not valid UTF-8, so an HTML-style repair would have changed its bytes.
    EXPECT_FALSE(is_utf8(icon.body));  // so a replacement would have shown
    EXPECT_EQ(icon.body, fixture::read(fixture::kIcon));
}

TEST(AssetHandler, NothingFoundIsA500NamingTheDecodedPath) {
    // An empty descriptor gives a table with no assets at all, not even the fallback page.
    const AssetTable empty(AssetTableDescriptor{});
    const struct {
        std::string url, body;
    } cases[] = {
        {"app://localhost/", "asset not found: index.html"},
        {"app://localhost/a%2Fb%ZZ/?q", "asset not found: a/b%ZZ"},
        {"app://localhost/x%FF", "asset not found: x\xEF\xBF\xBD"},
        {"app://localhost//double", "asset not found: /double"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.url);
        const AssetAnswer a = answer_asset_request(empty, c.url, kOrigin, kOrigin);
        EXPECT_EQ(a.status, 500);
        const decltype(a.headers) headers = {{"Content-Type", "text/plain"},
                                             {"Access-Control-Allow-Origin", "app://localhost"}};
        EXPECT_EQ(a.headers, headers);
        EXPECT_EQ(std::string(a.body.begin(), a.body.end()), c.body);
    }
}

}  // namespace
}  // namespace declaration
