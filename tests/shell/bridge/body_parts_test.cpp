#include "shell/bridge/body_parts.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

TEST(BodyParts, TheHeaderNamesUploadOffsetAndTotal) {
    struct Case {
        std::string value;
        bool ok;
        BodyPart part = {};
    } const cases[] = {
        {"7 0 100", true, {7, 0, 100}},
        {"4294967295 99 100", true, {4294967295u, 99, 100}},
        {"1 8388608 17825796", true, {1, 8388608, 17825796}},
        {"4294967296 0 1", false},  // not a 32-bit id
        {"1 100 100", false},       // starts at the end
        {"1 0 0", false},           // nothing to send
        {"1 0", false},
        {"1 0 5 6", false},
        {"1  0 5", false},
        {" 1 0 5", false},
        {"1 0 5 ", false},
        {"1 -0 5", false},
        {"1 +0 5", false},
        {"a b c", false},
        {"", false},
    };
    for (const auto& c : cases) {
        auto got = body_part({{"X-Bridge-Key", "k"}, {"X-BRIDGE-BODY", c.value}});
        ASSERT_EQ(got.has_value(), c.ok) << c.value;
        if (!c.ok) {
            EXPECT_EQ(got.error(), "header x-bridge-body is not a body part: " + c.value);
            continue;
        }
        ASSERT_TRUE(got->has_value()) << c.value;
        EXPECT_EQ((*got)->upload, c.part.upload);
        EXPECT_EQ((*got)->offset, c.part.offset);
        EXPECT_EQ((*got)->total, c.part.total);
    }
    auto none = body_part({{"content-type", "application/octet-stream"}});
    ASSERT_TRUE(none);
    EXPECT_FALSE(none->has_value());
}

TEST(BodyParts, PartsGatherInOneBufferOfTheAnnouncedSize) {
    PartedBodies parts(1000);
    const auto t = PartedBodies::Clock::now();
    auto first = parts.begin({5, 0, 10}, t);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->bytes.size(), 10u);
    EXPECT_EQ(first->filled, 0u);
    first->bytes[0] = 'a';
    first->filled = 4;
    parts.keep(5, std::move(*first), t);
    EXPECT_EQ(parts.waiting(), 1u);

    // Out of order, for another total, or for an upload nobody began: refused, the upload waits.
    for (BodyPart wrong : {BodyPart{5, 3, 10}, BodyPart{5, 4, 11}, BodyPart{6, 4, 10}}) {
        auto r = parts.begin(wrong, t);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "request body part at " + std::to_string(wrong.offset) +
                                 " does not follow the parts before it");
    }
    auto next = parts.begin({5, 4, 10}, t + 1s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bytes[0], 'a');
    EXPECT_EQ(next->filled, 4u);
    EXPECT_EQ(parts.waiting(), 0u) << "taken out while its part is read";

    EXPECT_EQ(parts.begin({9, 0, 1001}, t).error(),
              "request body of 1001 bytes is larger than this computer's memory");
}

TEST(BodyParts, AnAbandonedUploadIsDroppedAndAnUploadMayBeginAgain) {
    PartedBodies parts(1000);
    const auto t = PartedBodies::Clock::now();
    auto a = parts.begin({1, 0, 10}, t);
    a->filled = 5;
    parts.keep(1, std::move(*a), t);
    auto b = parts.begin({2, 0, 10}, t);
    b->filled = 5;
    parts.keep(2, std::move(*b), t + kPartPatience);
    // Any later part looks for abandoned uploads first.
    EXPECT_FALSE(parts.begin({1, 5, 10}, t + kPartPatience + 1s));
    EXPECT_EQ(parts.waiting(), 1u);
    auto again = parts.begin({2, 0, 20}, t + kPartPatience + 1s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->bytes.size(), 20u);
    EXPECT_EQ(parts.waiting(), 0u);
}

}  // namespace
}  // namespace shell
