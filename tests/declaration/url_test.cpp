/*
 * Tests parse_url on absolute URLs. Scheme and host come back in lower case, a port equal to the
 * scheme's default is dropped, an empty path becomes "/", and text is the re-serialised URL. Input
 * without a scheme and authority, or with credentials, a bad port or a bad host, is rejected with
 * a fixed message.
 */
#include "declaration/url.h"

#include <gtest/gtest.h>

namespace declaration {
namespace {

TEST(ParseUrl, AcceptsAbsoluteUrls) {
    const struct {
        std::string_view in;
        std::string scheme, host;
        std::optional<std::uint16_t> port;
        std::string path, text;
    } cases[] = {
        {"http://127.0.0.1:1420", "http", "127.0.0.1", 1420, "/", "http://127.0.0.1:1420/"},
        {"HTTP://LocalHost:80/a/b?x#y", "http", "localhost", std::nullopt, "/a/b",
         "http://localhost/a/b?x#y"},
        {"https://[::1]:8443/", "https", "[::1]", 8443, "/", "https://[::1]:8443/"},
        {"http://host?q", "http", "host", std::nullopt, "/", "http://host/?q"},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.in);
        ASSERT_TRUE(url) << c.in << ": " << url.error();
        EXPECT_EQ(url->scheme, c.scheme) << c.in;
        EXPECT_EQ(url->host, c.host) << c.in;
        EXPECT_EQ(url->port, c.port) << c.in;
        EXPECT_EQ(url->path, c.path) << c.in;
        EXPECT_EQ(url->text, c.text) << c.in;
    }
}

TEST(ParseUrl, RejectsWhatIsNotAnAbsoluteUrl) {
    const struct {
        std::string_view in;
        std::string error;
    } cases[] = {
        {"", "relative URL without a base"},
        {"127.0.0.1:1420", "relative URL without a base"},
        {"/relative", "relative URL without a base"},
        {"http:/x", "URL has no authority"},
        {"http://", "empty host"},
        {"http://:80", "empty host"},
        {"http://host:99999", "invalid port number"},
        {"http://host:8o", "invalid port number"},
        {"http://user@host", "credentials are not accepted in this URL"},
        {"http://ho st", "invalid domain character"},
        {"1http://x", "relative URL without a base"},
        {"http://[::1", "invalid IPv6 address"},
    };
    for (const auto& c : cases) {
        const auto url = parse_url(c.in);
        ASSERT_FALSE(url) << c.in;
        EXPECT_EQ(url.error(), c.error) << c.in;
    }
}

}  // namespace
}  // namespace declaration
