/*
 * Checks the parsing of the x-bridge-body header into a BodyPart of upload id, offset and total,
 * and the PartedBodies store that gathers an upload's parts into a single block sized to the
 * announced total. A part first goes through begin, which checks it against what has arrived so
 * far and hands out the block. The caller appends bytes to the block and then either returns it
 * with keep or ends the upload with done. Deadlines are set from the time passed to keep, and
 * uploads that pass their deadline are dropped when the next part begins or when drop_abandoned
 * runs. The number of uploads waiting at once is capped.
 */
#include "shell/bridge/body_parts.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using namespace std::chrono_literals;
using Headers = std::vector<std::pair<std::string, std::string>>;

// The accepted form is exactly three decimal numbers separated by single spaces, with no sign and
// no surrounding spaces. The id must fit in 32 bits, the offset must be below the total, and the
// total must be above zero.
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
        // The header name matches whatever its case; the error names it in lower case. The result
        // is an error for a malformed value, and an empty optional when the header is missing.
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

// Views the characters of s as bytes without copying them, so the view is valid only while s is.
std::span<const std::uint8_t> text(std::string_view s) {
    return {reinterpret_cast<const std::uint8_t*>(s.data()), s.size()};
}

TEST(BodyParts, PartsGatherInOneBlockOfTheAnnouncedSize) {
    // The constructor's argument works as a memory bound: the last check below refuses a total of
    // 1001.
    PartedBodies parts(1000);
    const auto t = PartedBodies::Clock::now();
    // The first part reserves room for the whole announced total (10), although only 4 bytes
    // arrive with it.
    auto first = parts.begin({5, 0, 10}, t);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->capacity(), 10u);
    EXPECT_EQ(first->size(), 0u);
    ASSERT_TRUE(first->append(text("abcd")));
    // The address is kept so the next check can show that the same block comes back, not a copy of
    // it.
    const std::uint8_t* const at = first->bytes().data();
    parts.keep(5, std::move(*first), t);
    EXPECT_EQ(parts.waiting(), 1u);

    // Out of order, for another total, or for an upload nobody began: refused, the upload waits.
    for (BodyPart wrong : {BodyPart{5, 3, 10}, BodyPart{5, 4, 11}, BodyPart{6, 4, 10}}) {
        auto r = parts.begin(wrong, t);
        ASSERT_FALSE(r);
        EXPECT_EQ(r.error(), "request body part at " + std::to_string(wrong.offset) +
                                 " does not follow the parts before it");
    }
    // The part at offset 4 continues the upload and gets back the block with its 4 bytes in place.
    auto next = parts.begin({5, 4, 10}, t + 1s);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->bytes().data(), at) << "the block moved";
    EXPECT_EQ(next->size(), 4u);
    EXPECT_EQ(parts.waiting(), 1u) << "an upload whose part is being read still counts";
    // While its part is read, no other part of it is taken, nor is it begun again.
    EXPECT_FALSE(parts.begin({5, 4, 10}, t + 1s));
    EXPECT_FALSE(parts.begin({5, 0, 10}, t + 1s));
    parts.done(5);
    EXPECT_EQ(parts.waiting(), 0u);

    EXPECT_EQ(parts.begin({9, 0, 1001}, t).error(),
              "request body of 1001 bytes is larger than this computer's memory");
}

TEST(BodyParts, AnAbandonedUploadIsDroppedAndAnUploadMayBeginAgain) {
    PartedBodies parts(1000);
    const auto t = PartedBodies::Clock::now();
    // Upload 1 is kept at t and upload 2 at t + kPartPatience, so their deadlines are t +
    // kPartPatience and t + 2 * kPartPatience; the earlier one is reported.
    auto a = parts.begin({1, 0, 10}, t);
    a->append(text("12345"));
    parts.keep(1, std::move(*a), t);
    auto b = parts.begin({2, 0, 10}, t);
    b->append(text("12345"));
    parts.keep(2, std::move(*b), t + kPartPatience);
    EXPECT_EQ(parts.next_deadline(), t + kPartPatience);
    // Any later part looks for abandoned uploads first.
    EXPECT_FALSE(parts.begin({1, 5, 10}, t + kPartPatience + 1s));
    EXPECT_EQ(parts.waiting(), 1u);
    EXPECT_EQ(parts.next_deadline(), t + 2 * kPartPatience);
    // A new offset-0 part for a waiting id restarts that upload with a fresh block sized to the
    // new total, and the upload is still counted once.
    auto again = parts.begin({2, 0, 20}, t + kPartPatience + 1s);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->capacity(), 20u);
    EXPECT_EQ(again->size(), 0u);
    EXPECT_EQ(parts.waiting(), 1u);

    // Dropped while its part was read: the part that comes back finds nothing to go back to.
    parts.drop_abandoned(t + 3 * kPartPatience);
    EXPECT_EQ(parts.waiting(), 0u);
    parts.keep(2, std::move(*again), t + 3 * kPartPatience);
    EXPECT_EQ(parts.waiting(), 0u);
    EXPECT_FALSE(parts.next_deadline());
}

TEST(BodyParts, OnlyAFewUploadsWaitAtOnce) {
    PartedBodies parts;
    const auto t = PartedBodies::Clock::now();
    for (std::uint32_t id = 0; id < kMostWaitingUploads; ++id) {
        // Four uploads, each announcing 1 GiB, fill every slot.
        auto bytes = parts.begin({id, 0, std::uint64_t{1} << 30}, t);
        ASSERT_TRUE(bytes) << bytes.error();
        parts.keep(id, std::move(*bytes), t);
    }
    auto more = parts.begin({99, 0, 10}, t);
    ASSERT_FALSE(more);
    EXPECT_EQ(more.error(), "too many request bodies are arriving in parts at once (4 at most)");
    // Beginning one of them again takes no more room.
    auto again = parts.begin({0, 0, 10}, t);
    ASSERT_TRUE(again);
    parts.done(0);
    EXPECT_TRUE(parts.begin({99, 0, 10}, t));
}

}  // namespace
}  // namespace shell
