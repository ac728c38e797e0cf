#include "declaration/utf8_lossy.h"

#include <gtest/gtest.h>

namespace declaration {
namespace {

constexpr const char* R = "\xEF\xBF\xBD";  // U+FFFD

TEST(Utf8Lossy, ReplacesEachMaximalInvalidPrefixOnce) {
    const struct {
        std::string in, out;
    } cases[] = {
        {"plain", "plain"},
        {"\xC3\xA9l\xC3\xA8ve", "\xC3\xA9l\xC3\xA8ve"},  // valid two-byte sequences stay
        {"\xF0\x9F\x93\x85", "\xF0\x9F\x93\x85"},        // and four-byte ones
        {"a\xFF"
         "b",
         std::string("a") + R + "b"},
        {"\xFF\xFE", std::string(R) + R},
        {"\xE2\x82", R},  // truncated: one replacement
        {"\xE2\x82z", std::string(R) + "z"},
        {"\x80", R},                                       // lone continuation byte
        {"\xC0\xAF", std::string(R) + R},                  // overlong form
        {"\xED\xA0\x80", std::string(R) + R + R},          // surrogate
        {"\xF4\x90\x80\x80", std::string(R) + R + R + R},  // above U+10FFFF
        {"\xF0\x9F\x93", R},
        {"ab\xFF"
         "cd\xE2\x82"
         "e\xC3\xA9",
         std::string("ab") + R + "cd" + R + "e\xC3\xA9"},  // valid runs between replacements
        {"", ""},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(utf8_lossy(std::string_view(c.in)), c.out) << c.in;
        EXPECT_EQ(is_utf8(c.in), c.in == c.out) << c.in;
    }
}

}  // namespace
}  // namespace declaration
