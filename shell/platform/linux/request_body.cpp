#include "shell/platform/linux/request_body.h"

#include <algorithm>
#include <array>
#include <cstdint>
#include <memory>
#include <span>
#include <utility>

#include "shell/platform/linux/main_loop.h"

namespace platform::gtk {

namespace {

constexpr std::size_t kReadChunk = 1 << 20;  // one read
// Read in one turn of the main loop: more than one part of a parted body.
constexpr std::size_t kReadSlice = 16 << 20;

// A block set aside for the most the body may hold; it never moves.
struct ReservedBlock {
    shell::ReservedBytes bytes;
    std::span<std::uint8_t> room() { return bytes.room(); }
    void grow(std::size_t n) { bytes.grow(n); }
    shell::ReservedBytes take() { return std::move(bytes); }
};

// Memory that grows as a small body comes, up to the most it may hold.
struct GrowingBlock {
    shell::Bytes bytes;
    std::size_t filled = 0;
    std::size_t most = 0;
    std::span<std::uint8_t> room() {
        if (filled == bytes.size() && bytes.size() < most)
            bytes.resize(std::min(most, std::max<std::size_t>(16 << 10, bytes.size() * 2)));
        return {bytes.data() + filled, bytes.size() - filled};
    }
    void grow(std::size_t n) { filled += n; }
    shell::Bytes take() {
        bytes.resize(filled);
        return std::move(bytes);
    }
};

template <class Block>
struct BodyRead {
    using Result = decltype(std::declval<Block&>().take());
    using Done = std::move_only_function<void(std::expected<Result, shell::BodyReadError>)>;

    GInputStream* stream;
    Block block;
    Done done;
    bool too_long = false;
    std::array<std::uint8_t, 256> probe;
    std::span<std::uint8_t> pending;  // the room an asynchronous read fills

    ~BodyRead() {
        if (stream) g_object_unref(stream);
    }

    // Where the next read goes. A full block may well hold the whole body: the next read goes to
    // the probe, and finding anything there means the body is too long.
    std::span<std::uint8_t> room() {
        auto rest = block.room();
        if (rest.empty()) return probe;
        return rest.first(std::min(rest.size(), kReadChunk));
    }
    void took(std::span<std::uint8_t> where, std::size_t n) {
        if (where.data() == probe.data())
            too_long = true;
        else
            block.grow(n);
    }
};

template <class Block>
void finish(std::unique_ptr<BodyRead<Block>> read) {
    auto done = std::move(read->done);
    auto bytes = read->block.take();
    read.reset();  // the stream is closed before the call goes on
    done(std::move(bytes));
}

template <class Block>
void fail(std::unique_ptr<BodyRead<Block>> read, shell::BodyReadError error) {
    auto done = std::move(read->done);
    read.reset();
    done(std::unexpected(std::move(error)));
}

template <class Block>
void fail(std::unique_ptr<BodyRead<Block>> read, GError* error) {
    std::string text = error ? error->message : "unreadable request body";
    g_clear_error(&error);
    fail(std::move(read), shell::BodyReadError{std::move(text)});
}

template <class Block>
void read_async(std::unique_ptr<BodyRead<Block>> read);

bool pollable(GInputStream* stream) {
    return G_IS_POLLABLE_INPUT_STREAM(stream) &&
           g_pollable_input_stream_can_poll(G_POLLABLE_INPUT_STREAM(stream));
}

// A body held in memory (strings and byte arrays) is read right here, straight into the block,
// without a turn of the main loop per chunk; after a slice the rest waits for the next turn.
// A stream that would have to wait (a body backed by a file) is read asynchronously.
template <class Block>
void read_ready(std::unique_ptr<BodyRead<Block>> read) {
    if (!read->stream) return finish(std::move(read));
    if (!pollable(read->stream)) return read_async(std::move(read));
    auto* stream = G_POLLABLE_INPUT_STREAM(read->stream);
    for (std::size_t slice = 0; slice < kReadSlice;) {
        auto room = read->room();
        GError* error = nullptr;
        gssize n = g_pollable_input_stream_read_nonblocking(stream, room.data(), room.size(),
                                                            nullptr, &error);
        if (n < 0) {
            if (!g_error_matches(error, G_IO_ERROR, G_IO_ERROR_WOULD_BLOCK))
                return fail(std::move(read), error);
            g_error_free(error);
            return read_async(std::move(read));
        }
        if (n == 0) return finish(std::move(read));
        read->took(room, static_cast<std::size_t>(n));
        if (read->too_long) return fail(std::move(read), shell::BodyReadError{{}, true});
        slice += static_cast<std::size_t>(n);
    }
    auto rest = std::make_shared<std::unique_ptr<BodyRead<Block>>>(std::move(read));
    post_to_main([rest] { read_ready(std::move(*rest)); });
}

template <class Block>
void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead<Block>> read(static_cast<BodyRead<Block>*>(data));
    GError* error = nullptr;
    gssize n = g_input_stream_read_finish(G_INPUT_STREAM(source), result, &error);
    if (n < 0) return fail(std::move(read), error);
    if (n == 0) return finish(std::move(read));
    read->took(read->pending, static_cast<std::size_t>(n));
    if (read->too_long) return fail(std::move(read), shell::BodyReadError{{}, true});
    read_async(std::move(read));
}

template <class Block>
void read_async(std::unique_ptr<BodyRead<Block>> read) {
    BodyRead<Block>* r = read.release();  // on_chunk takes it back
    r->pending = r->room();
    g_input_stream_read_async(r->stream, r->pending.data(), r->pending.size(), G_PRIORITY_DEFAULT,
                              nullptr, on_chunk<Block>, r);
}

}  // namespace

void read_request_body(GInputStream* stream, shell::ReservedBytes into, shell::BodyReadDone done) {
    read_ready(std::make_unique<BodyRead<ReservedBlock>>(stream, ReservedBlock{std::move(into)},
                                                         std::move(done)));
}

void read_small_request_body(GInputStream* stream, std::size_t most,
                             shell::SmallBodyReadDone done) {
    read_ready(std::make_unique<BodyRead<GrowingBlock>>(stream, GrowingBlock{{}, 0, most},
                                                        std::move(done)));
}

SchemeRequestBody::SchemeRequestBody(WebKitURISchemeRequest* request)
    : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}

SchemeRequestBody::~SchemeRequestBody() {
    g_object_unref(request_);
}

void SchemeRequestBody::read(shell::ReservedBytes into, shell::BodyReadDone done) {
    read_request_body(webkit_uri_scheme_request_get_http_body(request_), std::move(into),
                      std::move(done));
}

void SchemeRequestBody::read_small(std::size_t most, shell::SmallBodyReadDone done) {
    read_small_request_body(webkit_uri_scheme_request_get_http_body(request_), most,
                            std::move(done));
}

}  // namespace platform::gtk
