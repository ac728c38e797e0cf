#include "shell/platform/linux/page_origin.h"

#include <gtest/gtest.h>

namespace {

TEST(PageOrigin, OnlyTheEmbeddedOriginIsLocal) {
    struct Case {
        const char* url;
        bool local;
    } cases[] = {
        {"app://localhost/", true},
        {"app://localhost", true},
        {"app://localhost/Calendar", true},
        {"app://localhost/Settings?x=1#top", true},
        {"app://localhost?q", true},
        {"app://localhost.evil/", false},
        {"app://localhost:8080/", false},
        {"app://other/", false},
        {"http://localhost/", false},
        {"https://example.com/app://localhost/", false},
        {"bridge://localhost/", false},
        {"", false},
        {"about:blank", false},
    };
    for (const auto& c : cases) {
        auto origin = platform::classify_page_origin(c.url);
        EXPECT_EQ(origin.local, c.local) << c.url;
        EXPECT_EQ(origin.url, c.local ? "" : c.url) << c.url;
    }
}

}  // namespace
