#include "declaration/brotli_decode.h"

#include <brotli/decode.h>

#include <algorithm>
#include <array>
#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <memory>

namespace declaration {
namespace {

constexpr std::size_t kBufferSize = 4096;

struct DecoderDeleter {
    void operator()(BrotliDecoderState* s) const { BrotliDecoderDestroyInstance(s); }
};

// Memory for the decoder's state, tables and ring buffer, kept by each thread from one call to
// the next. Taking and returning a few hundred kilobytes from the heap on every call made the
// allocator give the top of the heap back to the system and fault it in again on the next call,
// which cost more than decoding the script. The block grows to what one call needed, up to
// kMaxKept; what does not fit comes from the heap as before.
class DecoderScratch {
public:
    static constexpr std::size_t kMaxKept = std::size_t{512} << 10;

    static void* allocate(void* opaque, std::size_t size) {
        auto& s = *static_cast<DecoderScratch*>(opaque);
        const std::size_t rounded = (size + kAlign - 1) & ~(kAlign - 1);
        s.wanted_ += rounded;
        if (rounded != 0 && rounded <= s.capacity_ - s.used_) {
            void* p = s.block_.get() + s.used_;
            s.used_ += rounded;
            return p;
        }
        return std::malloc(size);
    }

    static void release(void* opaque, void* p) {
        auto& s = *static_cast<DecoderScratch*>(opaque);
        if (!s.owns(p)) std::free(p);  // the block's parts are all given back when the call ends
    }

    // After the decoder is destroyed: the next call starts from an empty block.
    void end_call() {
        if (wanted_ > capacity_ && wanted_ <= kMaxKept) {
            block_ = std::make_unique_for_overwrite<std::byte[]>(wanted_);
            capacity_ = wanted_;
        }
        used_ = 0;
        wanted_ = 0;
    }

private:
    static constexpr std::size_t kAlign = alignof(std::max_align_t);

    bool owns(const void* p) const {
        const auto* b = static_cast<const std::byte*>(p);
        return block_ && b >= block_.get() && b < block_.get() + capacity_;
    }

    std::unique_ptr<std::byte[]> block_;
    std::size_t capacity_ = 0;
    std::size_t used_ = 0;
    std::size_t wanted_ = 0;  // everything the current call asked for, kept or not
};

struct EndCall {
    DecoderScratch& scratch;
    ~EndCall() { scratch.end_call(); }
};

// The plain length the stream's header announces when its first meta-block is also its last
// (RFC 7932, 9.1 and 9.2): the whole output in one block, which is how the build writes every
// asset. Only a hint for sizing the output (at most 16 MiB, and only used once the output has
// outgrown the stored size); the decoder still checks every byte.
std::optional<std::size_t> announced_length(std::span<const std::uint8_t> stream) {
    // WBITS (at most 7 bits), ISLAST, ISLASTEMPTY, MNIBBLES (2) and MLEN-1 (at most 24 bits).
    std::uint64_t bits = 0;
    const std::size_t n = std::min<std::size_t>(stream.size(), 5);
    for (std::size_t i = 0; i < n; ++i) bits |= std::uint64_t{stream[i]} << (8 * i);
    unsigned used = 0;
    const auto take = [&](unsigned count) {
        const auto v = static_cast<std::size_t>((bits >> used) & ((1u << count) - 1));
        used += count;
        return v;
    };
    if (take(1) != 0 && take(3) == 0) take(3);
    if (take(1) == 0) return std::nullopt;  // more meta-blocks follow: the total is unknown
    if (take(1) != 0) return 0;             // ISLASTEMPTY
    const std::size_t nibbles = take(2);
    if (nibbles == 3) return std::nullopt;  // a metadata block
    const unsigned length_bits = 4 * (4 + static_cast<unsigned>(nibbles));
    if (used + length_bits > 8 * n) return std::nullopt;
    return take(length_bits) + 1;
}

// Appends one output chunk. A full vector grows straight to the announced length when that is
// enough, so a stream written as one meta-block costs a single move of the bytes so far;
// otherwise it doubles.
void append(std::vector<std::uint8_t>& out, const std::uint8_t* bytes, std::size_t count,
            std::optional<std::size_t> announced) {
    if (count == 0) return;
    const std::size_t needed = out.size() + count;
    if (needed > out.capacity()) {
        const bool fits = announced && *announced >= needed;
        out.reserve(fits ? *announced : std::max(needed, 2 * out.capacity()));
    }
    out.insert(out.end(), bytes, bytes + count);
}

}  // namespace

std::optional<std::vector<std::uint8_t>> brotli_decode(std::span<const std::uint8_t> stream) {
    thread_local DecoderScratch scratch;
    const EndCall end_call{scratch};  // declared first, so it runs after the decoder is gone
    std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(
        &DecoderScratch::allocate, &DecoderScratch::release, &scratch));
    if (!decoder) return std::nullopt;

    const std::optional<std::size_t> announced = announced_length(stream);
    std::vector<std::uint8_t> out;
    out.reserve(stream.size());
    // Both buffers are written before they are read, so they are left uninitialised.
    std::array<std::uint8_t, kBufferSize> input;
    std::array<std::uint8_t, kBufferSize> output;
    std::size_t consumed = 0;  // bytes of the stream moved into the input buffer so far

    std::size_t avail_in = 0;
    const std::uint8_t* next_in = input.data();
    for (;;) {
        if (avail_in == 0 && consumed < stream.size()) {
            avail_in = std::min(kBufferSize, stream.size() - consumed);
            std::memcpy(input.data(), stream.data() + consumed, avail_in);
            consumed += avail_in;
            next_in = input.data();
        }
        std::size_t avail_out = output.size();
        std::uint8_t* next_out = output.data();
        const BrotliDecoderResult result = BrotliDecoderDecompressStream(
            decoder.get(), &avail_in, &next_in, &avail_out, &next_out, nullptr);
        append(out, output.data(), static_cast<std::size_t>(next_out - output.data()), announced);
        switch (result) {
            case BROTLI_DECODER_RESULT_SUCCESS:
                // Bytes after the end of the stream mean the record is not what the build wrote.
                if (avail_in != 0 || consumed != stream.size()) return std::nullopt;
                return out;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
                break;
            case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
                if (consumed == stream.size()) return std::nullopt;  // ended early
                break;
            case BROTLI_DECODER_RESULT_ERROR:
            default:
                return std::nullopt;
        }
    }
}

}  // namespace declaration
