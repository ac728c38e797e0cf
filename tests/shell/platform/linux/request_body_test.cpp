/*
 * Exercises read_request_body, which fills a reserved block whose capacity stays fixed, and
 * read_small_request_body, which grows memory up to a limit. Each reports through a callback. The
 * helpers iterate the default main context until the callback fires, and record whether it fired
 * before the call returned. Every body is tried on two kinds of stream. Memory streams can be
 * polled and small bodies on them finish at once. The same bytes behind a buffered stream cannot
 * be polled and finish through the loop.
 */
#include "shell/platform/linux/request_body.h"

#include <gtest/gtest.h>

#include <optional>

namespace {

using platform::gtk::read_request_body;
using Result = shell::BodyRead;

// Bytes depend on position, so a dropped, repeated or reordered chunk shows up; the i / 251 term
// stops the pattern repeating every 256 bytes, e.g. byte 0 is 0 but byte 256 is 1.
shell::Bytes pattern(std::size_t size) {
    shell::Bytes b(size);
    for (std::size_t i = 0; i < size; ++i) b[i] = static_cast<std::uint8_t>(i * 7 + i / 251);
    return b;
}

// A memory stream over a copy of bytes, in pieces of at most `piece` bytes.
GInputStream* memory_stream(const shell::Bytes& bytes, std::size_t piece) {
    // Each piece is copied with g_memdup2 and freed by the stream with g_free, so the stream owns
    // its data; empty input adds no piece and gives an empty stream.
    GInputStream* s = g_memory_input_stream_new();
    for (std::size_t at = 0; at < bytes.size(); at += piece) {
        std::size_t n = std::min(piece, bytes.size() - at);
        g_memory_input_stream_add_data(G_MEMORY_INPUT_STREAM(s), g_memdup2(bytes.data() + at, n),
                                       static_cast<gssize>(n), g_free);
    }
    return s;
}

// The same bytes behind a stream that cannot be polled, as a body backed by a file is.
GInputStream* waiting_stream(const shell::Bytes& bytes) {
    // A piece one past the length holds all the bytes and is never zero, so the loop in
    // memory_stream always advances.
    GInputStream* inner = memory_stream(bytes, bytes.size() + 1);
    // The buffered wrapper offers no polling, which forces the reader's non-pollable path; it
    // keeps its own reference to inner, so the local one is dropped.
    GInputStream* s = g_buffered_input_stream_new_sized(inner, 4096);
    g_object_unref(inner);
    return s;
}

// Runs the read into a block of `room` bytes; reports whether it finished before
// read_request_body returned.
Result read(GInputStream* stream, std::size_t room, bool* at_once = nullptr) {
    std::optional<Result> got;
    // The block of exactly room bytes is moved into the reader and comes back inside the Result,
    // which is why capacity can be checked afterwards.
    auto into = shell::ReservedBytes::reserve(room);
    EXPECT_TRUE(into);
    read_request_body(stream, std::move(*into), [&](Result r) { got = std::move(r); });
    if (at_once) *at_once = got.has_value();
    while (!got) g_main_context_iteration(nullptr, TRUE);
    return std::move(*got);
}

// The same into memory that grows with the body, up to `most` bytes.
shell::SmallBodyRead read_small(GInputStream* stream, std::size_t most, bool* at_once = nullptr) {
    std::optional<shell::SmallBodyRead> got;
    platform::gtk::read_small_request_body(stream, most,
                                           [&](shell::SmallBodyRead r) { got = std::move(r); });
    if (at_once) *at_once = got.has_value();
    while (!got) g_main_context_iteration(nullptr, TRUE);
    return std::move(*got);
}

shell::Bytes held(const shell::ReservedBytes& b) {
    return shell::Bytes(b.bytes().begin(), b.bytes().end());
}

TEST(RequestBody, EveryLengthReadsTheWholeBodyAndNoMoreThanItsRoom) {
    // Lengths around the probe (256 B), the read chunk (1 MiB) and one past a few chunks; rooms
    // exact, larger and one short.
    const std::size_t sizes[] = {0, 1, 255, 256, 257, (16 << 10) + 1, (1 << 20) + 1, (3 << 20) + 7};
    for (std::size_t size : sizes) {
        const auto want = pattern(size);
        // Room is exact, one byte spare, or more than double plus 300; for size 0 that gives rooms
        // 0, 1 and 300.
        for (std::size_t room : {size, size + 1, size * 2 + 300}) {
            // Pieces of 1000 bytes spread a longer body over several memory chunks, while size + 1
            // keeps it in one.
            for (std::size_t piece : {std::size_t{1000}, size + 1}) {
                bool at_once = false;
                auto got = read(memory_stream(want, piece), room, &at_once);
                ASSERT_TRUE(got) << got.error().text;
                EXPECT_EQ(held(*got), want) << "size " << size << " room " << room;
                // Capacity stays the requested room however many bytes arrived, so the block is
                // never resized to fit the body.
                EXPECT_EQ(got->capacity(), room);
                EXPECT_TRUE(at_once) << "a body in memory is read without the main loop";
            }
            auto got = read(waiting_stream(want), room);
            ASSERT_TRUE(got) << got.error().text;
            EXPECT_EQ(held(*got), want) << "unpollable, size " << size << " room " << room;
            // The small reader takes room as its upper limit; it must finish at once only on a
            // pollable stream.
            for (bool pollable : {true, false}) {
                bool small_at_once = false;
                auto small = read_small(pollable ? memory_stream(want, 1000) : waiting_stream(want),
                                        room, &small_at_once);
                ASSERT_TRUE(small) << small.error().text;
                EXPECT_EQ(*small, want) << "small, size " << size << " most " << room;
                EXPECT_TRUE(small_at_once || !pollable);
            }
        }
        // A zero-length body cannot be one byte over a limit, and size - 1 would wrap around.
        if (size == 0) continue;
        for (bool pollable : {true, false}) {
            // A limit one byte short, e.g. 257 bytes against 256, must fail with too_long in both
            // readers and on both stream kinds.
            auto over = read(pollable ? memory_stream(want, 1000) : waiting_stream(want), size - 1);
            ASSERT_FALSE(over) << "size " << size;
            EXPECT_TRUE(over.error().too_long);
            auto small =
                read_small(pollable ? memory_stream(want, 1000) : waiting_stream(want), size - 1);
            ASSERT_FALSE(small) << "small, size " << size;
            EXPECT_TRUE(small.error().too_long);
        }
    }
    // A null stream stands for no body, and both readers succeed with nothing read.
    auto none = read(nullptr, 0);
    ASSERT_TRUE(none);
    EXPECT_EQ(none->size(), 0u);
    auto small_none = read_small(nullptr, 10);
    ASSERT_TRUE(small_none);
    EXPECT_TRUE(small_none->empty());
}

TEST(RequestBody, ALargeBodyIsReadOverSeveralTurnsOfTheMainLoop) {
    // 40 MiB plus three bytes in 1 MiB pieces; at_once starts true and must end false, so the
    // reader returns to the main loop before finishing.
    const auto want = pattern((40 << 20) + 3);
    bool at_once = true;
    auto got = read(memory_stream(want, 1 << 20), want.size(), &at_once);
    ASSERT_TRUE(got) << got.error().text;
    EXPECT_FALSE(at_once);
    EXPECT_EQ(held(*got), want);
}

// Bytes that are not UTF-8 through a charset converter: the read itself fails.
GInputStream* failing_stream(bool pollable) {
    // These bytes are not valid UTF-8, so the UTF-8 to UTF-16LE converter fails partway through
    // the read.
    const shell::Bytes bad = {'o', 'k', 0xff, 0xfe, 'x'};
    GInputStream* inner = memory_stream(bad, bad.size());
    GCharsetConverter* conv = g_charset_converter_new("UTF-16LE", "UTF-8", nullptr);
    GInputStream* s = g_converter_input_stream_new(inner, G_CONVERTER(conv));
    g_object_unref(conv);
    g_object_unref(inner);
    // The converter stream is returned as is for the pollable case; wrapping it in a buffered
    // stream hides polling.
    if (pollable) return s;
    GInputStream* outer = g_buffered_input_stream_new(s);
    g_object_unref(s);
    return outer;
}

TEST(RequestBody, AReadErrorIsReportedWithItsText) {
    for (bool pollable : {true, false}) {
        GInputStream* s = failing_stream(pollable);
        // Confirms each stream is really of the kind the loop claims before the error is judged.
        ASSERT_EQ(G_IS_POLLABLE_INPUT_STREAM(s) &&
                      g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(s)),
                  pollable);
        auto got = read(s, 100);
        ASSERT_FALSE(got) << "pollable " << pollable;
        EXPECT_FALSE(got.error().text.empty());
        // A read that fails is told apart from one that is too long by the flag.
        EXPECT_FALSE(got.error().too_long);
    }
}

// A parted body: each part lands after the ones before it in the one block, which never moves.
TEST(RequestBody, PartsFillTheBlockInPlace) {
    // Unlike read, this helper takes a block that may already hold bytes, so each part lands after
    // the parts before it.
    auto read_part = [](GInputStream* stream, shell::ReservedBytes into) {
        std::optional<Result> got;
        read_request_body(stream, std::move(into), [&](Result r) { got = std::move(r); });
        while (!got) g_main_context_iteration(nullptr, TRUE);
        return std::move(*got);
    };
    const auto whole = pattern((3 << 20) + 5);
    // The parts are 1048576, 256, 2096896 and 5 bytes long.
    const std::size_t cuts[] = {0, 1 << 20, (1 << 20) + 256, 3 << 20, whole.size()};
    for (bool pollable : {true, false}) {
        auto block = shell::ReservedBytes::reserve(whole.size());
        ASSERT_TRUE(block);
        // The first byte's address, kept to show that no part reallocates the storage.
        const std::uint8_t* const at = block->bytes().data();
        for (std::size_t i = 1; i < std::size(cuts); ++i) {
            const shell::Bytes part(whole.begin() + static_cast<std::ptrdiff_t>(cuts[i - 1]),
                                    whole.begin() + static_cast<std::ptrdiff_t>(cuts[i]));
            auto got = read_part(pollable ? memory_stream(part, 1000) : waiting_stream(part),
                                 std::move(*block));
            ASSERT_TRUE(got) << got.error().text;
            // Size is the running total, e.g. 1048832 after the second part.
            EXPECT_EQ(got->size(), cuts[i]);
            EXPECT_EQ(got->bytes().data(), at) << "the block moved";
            block = std::move(*got);
        }
        EXPECT_EQ(held(*block), whole) << "pollable " << pollable;

        // One byte more than the block holds fails the part.
        auto half = shell::ReservedBytes::reserve(20);
        // The block already holds 10 of its 20 bytes, so an 11-byte part is one too many; the
        // memory stream delivers it 4 bytes at a time.
        half->append(pattern(10));
        auto over =
            read_part(pollable ? memory_stream(pattern(11), 4) : waiting_stream(pattern(11)),
                      std::move(*half));
        ASSERT_FALSE(over);
        EXPECT_TRUE(over.error().too_long);
    }
}

}  // namespace
