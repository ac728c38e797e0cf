/*
 * Checks how update endpoint templates are filled and how absolute URLs are parsed. fill_endpoint
 * replaces every occurrence of the {{target}}, {{arch}}, {{current_version}} and {{bundle_type}}
 * placeholders, whether they are written plainly or percent-encoded. percent_encode_version
 * escapes a version's bytes. parse_absolute_url lower-cases the scheme, adds a root path and
 * refuses relative text with one fixed message.
 */
#include "shell/services/updater/endpoint_url.h"

#include <gtest/gtest.h>

#include "shell/services/updater/url.h"

using namespace updater;

TEST(EndpointUrl, PlaceholdersInBothFormsAndVersionEncoding) {
    // The four values fill target, arch, current_version and bundle_type in that order, as the
    // expected strings show.
    EndpointValues v{"0.1.9", "windows", "x86_64", "msi"};
    struct Case {
        const char* endpoint;
        const char* filled;
    } cases[] = {
        {"https://u.example/updates/latest.json", "https://u.example/updates/latest.json"},
        {"https://u.example/{{target}}/{{arch}}/{{current_version}}?k={{bundle_type}}",
         "https://u.example/windows/x86_64/0.1.9?k=msi"},
        {"https://u.example/%7B%7Btarget%7D%7D-%7B%7Barch%7D%7D/%7B%7Bcurrent_version%7D%7D",
         "https://u.example/windows-x86_64/0.1.9"},
        {"https://u.example/{{target}}{{target}}", "https://u.example/windowswindows"},
    };
    for (const auto& c : cases) EXPECT_EQ(fill_endpoint(c.endpoint, v), c.filled) << c.endpoint;

    // Only the plus sign is escaped here, as %2B; digits, dots and letters stay.
    EXPECT_EQ(percent_encode_version("1.0.0+build.5"), "1.0.0%2Bbuild.5");
    // The explicit length 7 keeps the control bytes. Control bytes and bytes above 0x7F become
    // upper-case %XX, yet the blank stays as it is.
    EXPECT_EQ(percent_encode_version(std::string("a\x01\x7f\xc3\xa9 b", 7)), "a%01%7F%C3%A9 b");
}

TEST(EndpointUrl, AbsoluteUrlParsing) {
    // The port is kept, the scheme is lower-cased and an empty path becomes a single slash.
    auto ok = parse_absolute_url("HTTPS://u.example:8443");
    ASSERT_TRUE(ok) << ok.error();
    EXPECT_EQ(ok->scheme, "https");
    EXPECT_EQ(ok->text, "https://u.example:8443/");
    for (const char* relative : {"/updates/latest.json", "updates.example/x", "", "1http://x/"}) {
        auto r = parse_absolute_url(relative);
        ASSERT_FALSE(r) << relative;
        EXPECT_EQ(r.error(), "relative URL without a base");
    }
    // A blank inside the host is refused as well; its message is not checked here.
    EXPECT_FALSE(parse_absolute_url("https://exa mple/"));
}
