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
    for (std::string_view in : {"", "127.0.0.1:1420", "/relative", "http:/x", "http://",
                                "http://:80", "http://host:99999", "http://host:8o",
                                "http://user@host", "http://ho st", "1http://x", "http://[::1"})
        EXPECT_FALSE(parse_url(in)) << in;
}

}  // namespace
}  // namespace declaration
