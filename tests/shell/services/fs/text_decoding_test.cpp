// The decoding the file-system service applies to the `path` header of a write.
#include "declaration/percent_decode.h"
#include "shell/bridge/text.h"

#include <gtest/gtest.h>

namespace {

// The lenient decoder turns each percent followed by two hex digits of either case into that byte,
// so "%25" gives one percent sign; a trailing or malformed escape is left as written.
TEST(PercentDecode, DecodesEscapesAndKeepsBrokenOnes) {
    struct Case {
        std::string in, out;
    } const cases[] = {
        {"attachments%2Fu%2Fmon%20devoir.pdf", "attachments/u/mon devoir.pdf"},
        {"100%25", "100%"},
        {"%C3%A9t%C3%A9", "\xC3\xA9t\xC3\xA9"},
        {"%5C", "\\"},
        {"50%", "50%"},
        {"%zz%4", "%zz%4"},
        {"%4a%4A", "JJ"},
        {"", ""},
    };
    for (const auto& c : cases) EXPECT_EQ(declaration::percent_decode(c.in), c.out) << c.in;
}

// The strict decoder gives nullopt for any percent that is not followed by two hex digits,
// including a trailing "%" and "%%41", and otherwise gives the same result as the lenient form.
TEST(PercentDecode, TheStrictFormRefusesBrokenEscapes) {
    struct Case {
        std::string in;
        std::optional<std::string> out;
    } const cases[] = {
        {"attachments%2Fu%2Fmon%20devoir.pdf", "attachments/u/mon devoir.pdf"},
        {"100%25", "100%"},
        {"%4a%4A", "JJ"},
        {"", ""},
        {"attachments%2Fw%0", std::nullopt},
        {"attachments%2Fw%zz.bin", std::nullopt},
        {"50%", std::nullopt},
        {"%%41", std::nullopt},
        {"%g0", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(declaration::strict_percent_decode(c.in), c.out) << c.in;
}

// Multi-byte sequences of each accepted length pass; a lone invalid byte, a cut-short sequence,
// overlong forms, a surrogate and the other marked rows must be rejected.
TEST(Utf8, AcceptsWellFormedTextOnly) {
    struct Case {
        std::string bytes;
        bool ok;
    } const cases[] = {
        {"plain", true},
        {"\xC3\xA9", true},
        {"\xE2\x82\xAC", true},
        {"\xF0\x9F\x93\x9A", true},
        {"\xFF", false},
        {"\xC3", false},          // cut short
        {"\xC0\xAF", false},      // overlong "/"
        {"\xE0\x80\xAF", false},  // overlong "/"
        {"\xED\xA0\x80", false},  // surrogate
        {"\xF4\x90\x80\x80", false},
        {"\xC3\x28", false},
    };
    // On failure, the message prints the row's raw bytes.
    for (const auto& c : cases) EXPECT_EQ(shell::is_valid_utf8(c.bytes), c.ok) << c.bytes;
}

}  // namespace
