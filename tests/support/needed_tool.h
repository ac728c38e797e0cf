// A test that needs a program which this machine lacks is skipped on a developer's machine, but
// fails under CI (CI=true), where scripts/install-deps has installed every program the tests use.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <string_view>

namespace testing_support {

inline bool under_ci() {
    const char* ci = std::getenv("CI");
    return ci && std::string_view(ci) == "true";
}

}  // namespace testing_support

// Ends the test at once when `present` is false: a failure under CI, else a skip.
#define VELQUIST_NEEDS_TOOL(present, tool)                                                   \
    do {                                                                                     \
        if (!(present)) {                                                                    \
            if (testing_support::under_ci())                                                 \
                FAIL() << (tool) << " is not installed; scripts/install-deps installs it";   \
            else                                                                             \
                GTEST_SKIP() << (tool) << " is not installed";                               \
        }                                                                                    \
    } while (0)
