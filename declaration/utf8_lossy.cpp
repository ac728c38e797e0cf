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

}  // namespace

std::string utf8_lossy(std::span<const std::uint8_t> bytes) {
    std::string out;
    out.reserve(bytes.size());
    std::size_t i = 0;
    while (i < bytes.size()) {
        const std::uint8_t b = bytes[i];
        if (b < 0x80) {
            out.push_back(static_cast<char>(b));
            ++i;
            continue;
        }
        const Lead lead = classify(b);
        // The longest prefix that could still begin a valid sequence is replaced as one unit.
        std::size_t good = 1;
        if (lead.length != 0 && i + 1 < bytes.size() && bytes[i + 1] >= lead.second_lo &&
            bytes[i + 1] <= lead.second_hi) {
            good = 2;
            while (good < lead.length && i + good < bytes.size() && continuation(bytes[i + good]))
                ++good;
        }
        if (lead.length != 0 && good == lead.length) {
            out.append(reinterpret_cast<const char*>(bytes.data() + i), good);
        } else {
            out.append(kReplacement);
        }
        i += good;
    }
    return out;
}

}  // namespace declaration
