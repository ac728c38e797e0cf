#include "shell/platform/linux/request_body.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>

namespace platform::gtk {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;  // one asynchronous read
constexpr std::size_t kFirstRoom = 16 << 10;
constexpr std::size_t kHugePage = 2 << 20;

// A new buffer of `size` bytes that starts with the first `keep` bytes of body. A large one is
// asked to be backed by huge pages: faulting a fresh 64 MiB in 4 KiB pages, one at a time, costs
// several times more than copying the bytes into it.
void grow(shell::Bytes& body, std::size_t keep, std::size_t size) {
    shell::Bytes next;
    next.reserve(size);
    if (size >= kHugePage) {
        const auto page = static_cast<std::uintptr_t>(getpagesize());
        const auto at = reinterpret_cast<std::uintptr_t>(next.data());
        const auto begin = (at + page - 1) & ~(page - 1);
        const auto end = (at + size) & ~(page - 1);
        if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
    }
    next.assign(body.begin(), body.begin() + static_cast<std::ptrdiff_t>(keep));
    next.resize(size);
    body.swap(next);
}

struct BodyRead {
    GInputStream* stream;
    BodyDone done;
    PartDone part_done;  // instead of done: a part read into a buffer that never grows
    shell::Bytes body;   // [0, filled) is read, the rest is room for the next read
    std::size_t filled = 0;
    std::size_t expected = 0;
    bool overflow = false;  // a part brought more than its buffer holds
    std::array<std::uint8_t, 256> probe;
    std::span<std::uint8_t> pending;  // the room an asynchronous read fills

    ~BodyRead() { g_object_unref(stream); }

    // Where the next read goes. A full buffer may well hold the whole body: the next read goes
    // to the probe, and the buffer only grows when that finds more.
    std::span<std::uint8_t> room() {
        if (filled == body.size() && filled > 0) return probe;
        if (filled == body.size()) grow(body, 0, expected ? expected : kFirstRoom);
        return {body.data() + filled, body.size() - filled};
    }
    void took(std::span<std::uint8_t> into, std::size_t n) {
        if (into.data() == probe.data() && part_done) {
            overflow = true;
            return;
        }
        if (into.data() == probe.data()) {
            grow(body, filled, std::max(filled * 2, filled + n));
            std::copy_n(probe.data(), n, body.data() + filled);
        }
        filled += n;
    }
};

void finish(std::unique_ptr<BodyRead> read) {
    if (read->part_done) {
        auto done = std::move(read->part_done);
        shell::PartBuffer part{std::move(read->body), read->filled};
        read.reset();
        done(std::move(part));
        return;
    }
    read->body.resize(read->filled);
    auto done = std::move(read->done);
    auto body = std::move(read->body);
    read.reset();  // the stream is closed before the call goes on
    done(std::move(body));
}

void fail(std::unique_ptr<BodyRead> read, std::string text) {
    auto done = std::move(read->done);
    auto part_done = std::move(read->part_done);
    read.reset();
    if (part_done)
        part_done(std::unexpected(std::move(text)));
    else
        done(std::unexpected(std::move(text)));
}

void fail(std::unique_ptr<BodyRead> read, GError* error) {
    std::string text = error ? error->message : "unreadable request body";
    g_clear_error(&error);
    fail(std::move(read), std::move(text));
}

constexpr const char* kPartTooLong = "request body part runs past the announced length";

// A body held in memory (strings and byte arrays) is read to its end right here, straight into
// the buffer, without a turn of the main loop per chunk. The read comes back when the stream
// would have to wait (a body backed by a file).
std::unique_ptr<BodyRead> read_ready(std::unique_ptr<BodyRead> read) {
    if (!G_IS_POLLABLE_INPUT_STREAM(read->stream) ||
        !g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(read->stream)))
        return read;
    auto* stream = G_POLLABLE_INPUT_STREAM(read->stream);
    for (;;) {
        auto room = read->room();
        GError* error = nullptr;
        gssize n = g_pollable_input_stream_read_nonblocking(stream, room.data(), room.size(),
                                                            nullptr, &error);
        if (n < 0) {
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK)) {
                fail(std::move(read), error);
                return nullptr;
            }
            g_error_free(error);
            return read;
        }
        if (n == 0) {
            finish(std::move(read));
            return nullptr;
        }
        read->took(room, static_cast<std::size_t>(n));
        if (read->overflow) {
            fail(std::move(read), kPartTooLong);
            return nullptr;
        }
    }
}

void read_async(std::unique_ptr<BodyRead> read);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n < 0) return fail(std::move(read), error);
    if (n == 0) return finish(std::move(read));
    read->took(read->pending, static_cast<std::size_t>(n));
    if (read->overflow) return fail(std::move(read), kPartTooLong);
    read_async(std::move(read));
}

void read_async(std::unique_ptr<BodyRead> read) {
    auto room = read->room();
    BodyRead* r = read.release();  // on_chunk takes it back
    r->pending = room.first(std::min(room.size(), kReadChunk));
    g_input_stream_read_async(r->stream, r->pending.data(), r->pending.size(), G_PRIORITY_DEFAULT,
                              nullptr, on_chunk, r);
}

}  // namespace

void read_request_body(GInputStream* stream, std::size_t length_hint, BodyDone done) {
    auto read = std::make_unique<BodyRead>(stream, std::move(done));
    read->expected = length_hint;
    if (auto rest = read_ready(std::move(read))) read_async(std::move(rest));
}

void read_request_part(GInputStream* stream, shell::PartBuffer into, PartDone done) {
    auto read = std::make_unique<BodyRead>(stream, BodyDone{});
    read->part_done = std::move(done);
    read->body = std::move(into.bytes);
    read->filled = into.filled;
    if (auto rest = read_ready(std::move(read))) read_async(std::move(rest));
}

}  // namespace platform::gtk
