/*
 * Compresses a byte span into one Brotli stream at maximum quality and window, throwing if the
 * encoder reports failure.
 */
#include "tools/embed-assets/brotli_compress.h"

#include <brotli/encode.h>

#include <stdexcept>

namespace embed {

std::vector<std::uint8_t> brotli_compress(std::span<const std::uint8_t> plain) {
    // The buffer holds the encoder's worst-case size plus slack and is then trimmed to the size it
    // reports.
    std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(plain.size()) + 16);
    std::size_t size = out.size();
    if (!BrotliEncoderCompress(BROTLI_MAX_QUALITY, BROTLI_MAX_WINDOW_BITS, BROTLI_MODE_GENERIC,
                               plain.size(), plain.data(), &size, out.data()))
        throw std::runtime_error("brotli compression failed");
    out.resize(size);
    return out;
}

}  // namespace embed
