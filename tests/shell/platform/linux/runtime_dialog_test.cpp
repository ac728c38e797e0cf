/*
 * Checks that missing_runtime_markup opens with a fixed sentence and a blank line, links to
 * kRuntimeDownloadUrl in an anchor, and puts a blank line after the download advice before the
 * note on other user accounts.
 */
#include "shell/platform/linux/runtime_dialog.h"

#include <gtest/gtest.h>

namespace {

TEST(MissingRuntimeDialog, TextOpensWithTheFixedSentenceAndCarriesTheDownloadLink) {
    const std::string text = platform::gtk::missing_runtime_markup();
    EXPECT_TRUE(text.starts_with("Could not find the WebView2 Runtime.\n\n")) << text;
    const std::string url = platform::gtk::kRuntimeDownloadUrl;
    EXPECT_NE(text.find("<a href=\"" + url + "\">"), std::string::npos) << text;
    // Advice, blank line, then the note on other user accounts.
    auto advice = text.find("download");
    auto note = text.find("\n\n", advice);
    ASSERT_NE(note, std::string::npos);
    EXPECT_NE(text.find("another user account", note), std::string::npos);
}

}  // namespace
