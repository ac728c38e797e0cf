#include "declaration/utf8_lossy.h"

namespace declaration {
namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";

bool continuation(std::uint8_t b) {
    return (b & 0xC0) == 0x80;
}

// Length of the whole sequence a lead byte starts, and the range its second byte must fall in,
// which excludes overlong forms, surrogates and code points above U+10FFFF.
struct Lead {
    std::size_t length;
    std::uint8_t second_lo, second_hi;
};

Lead classify(std::uint8_t b) {
    if (b >= 0xC2 && b <= 0xDF) return {2, 0x80, 0xBF};
    if (b == 0xE0) return {3, 0xA0, 0xBF};
    if ((b >= 0xE1 && b <= 0xEC) || b == 0xEE || b == 0xEF) return {3, 0x80, 0xBF};
    if (b == 0xED) return {3, 0x80, 0x9F};
    if (b == 0xF0) return {4, 0x90, 0xBF};
    if (b >= 0xF1 && b <= 0xF3) return {4, 0x80, 0xBF};
    if (b == 0xF4) return {4, 0x80, 0x8F};
    return {0, 0, 0};
}

// Length of the sequence starting at bytes[i], and whether it is a whole valid one. An invalid
// one is the longest prefix that could still begin a valid sequence, replaced as one unit.
struct Sequence {
    std::size_t length;
    bool valid;
};

Sequence sequence_at(std::span<const std::uint8_t> bytes, std::size_t i) {
    const std::uint8_t b = bytes[i];
    if (b < 0x80) return {1, true};
    const Lead lead = classify(b);
    std::size_t good = 1;
    if (lead.length != 0 && i + 1 < bytes.size() && bytes[i + 1] >= lead.second_lo &&
        bytes[i + 1] <= lead.second_hi) {
        good = 2;
        while (good < lead.length && i + good < bytes.size() && continuation(bytes[i + good]))
            ++good;
    }
    return {good, lead.length != 0 && good == lead.length};
}

// End of the run of valid sequences that starts at `from`.
std::size_t valid_run_end(std::span<const std::uint8_t> bytes, std::size_t from) {
    while (from < bytes.size()) {
        const Sequence s = sequence_at(bytes, from);
        if (!s.valid) break;
        from += s.length;
    }
    return from;
}

}  // namespace

bool is_utf8(std::span<const std::uint8_t> bytes) {
    return valid_run_end(bytes, 0) == bytes.size();
}

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::size_t end = valid_run_end(bytes, i);
        out.append(reinterpret_cast<const char*>(bytes.data() + i), end - i);
        if (end == bytes.size()) break;
        out.append(kReplacement);
        i = end + sequence_at(bytes, end).length;
    }
    return out;
}

}  // namespace declaration
