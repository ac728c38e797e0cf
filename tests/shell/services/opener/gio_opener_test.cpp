#include "shell/platform/opener.h"

#include <gtest/gtest.h>

namespace {

// Only the failure path: a success would start a real application on the desktop.
TEST(GioOpener, AMissingFileGivesTheSystemText) {
    platform::GioOpener opener;
    auto r = opener.open_path("/nonexistent-velquist/mon devoir.pdf");
    ASSERT_FALSE(r.has_value());
    EXPECT_FALSE(r.error().empty());
}

}  // namespace
