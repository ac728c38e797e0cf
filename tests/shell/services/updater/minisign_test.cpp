/*
 * Tests minisign verification against the keys and signatures in the updater fixtures.
 * verify_minisign takes each key and signature as base64 of the whole text file, so every case
 * wraps fixture text with b64, and tampering is done on the decoded lines before re-encoding. The
 * cases check that both signature forms verify, that each kind of damage maps to its own error,
 * and that the outer text must be UTF-8.
 */
#include "shell/services/updater/minisign.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <fstream>
#include <sstream>

#include "error_text.h"
#include "shell/services/updater/base64_text.h"
#include "test_text.h"

using namespace updater;
using updater_test::b64;
using updater_test::read_file;

namespace {

// VELQUIST_SOURCE_DIR is a macro set at build time, so fixtures are found from whatever folder the
// test runs in.
std::string fixture(const std::string& name) {
    return read_file(std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/updater/" + name);
}

std::vector<std::uint8_t> bytes(const std::string& s) {
    return {s.begin(), s.end()};
}

// Splits the text on newlines and writes a newline after every line, so the result always ends
// with one, even if the input did not.
std::string replace_line(const std::string& text, std::size_t index, const std::string& line) {
    std::istringstream in(text);
    std::string out, l;
    for (std::size_t i = 0; std::getline(in, l); ++i) out += (i == index ? line : l) + "\n";
    return out;
}

// The signature text with the algorithm bytes of its second line replaced.
std::string with_algorithm(const std::string& sig_text, char a, char b) {
    std::istringstream in(sig_text);
    std::string first, second;
    std::getline(in, first);
    std::getline(in, second);
    auto raw = *decode_base64(second);
    raw[0] = static_cast<std::uint8_t>(a);
    raw[1] = static_cast<std::uint8_t>(b);
    return replace_line(sig_text, 1, b64(std::string(raw.begin(), raw.end())));
}

}  // namespace

TEST(Minisign, ToolSignaturesVerifyInBothForms) {
    auto data = bytes(fixture("package.bin"));
    // Both files sign the same package.bin; only the prehashed flag differs between them.
    for (const char* sig : {"package.bin.minisig", "package.bin.legacy.minisig"}) {
        auto r = verify_minisign(b64(fixture("test.pub")), b64(fixture(sig)), data);
        EXPECT_TRUE(r) << sig << ": " << updater_test::error_text(r);
    }
    auto prehashed = decode_minisign_signature(b64(fixture("package.bin.minisig")));
    auto legacy = decode_minisign_signature(b64(fixture("package.bin.legacy.minisig")));
    ASSERT_TRUE(prehashed && legacy);
    EXPECT_TRUE(prehashed->prehashed);
    EXPECT_FALSE(legacy->prehashed);
    EXPECT_EQ(legacy->trusted_comment, "velquist test package");
}

TEST(Minisign, TamperingAndForeignKeysFail) {
    const std::string key = b64(fixture("test.pub"));
    const std::string sig_text = fixture("package.bin.minisig");
    auto data = bytes(fixture("package.bin"));
    auto changed = data;
    // Flipping one bit of the fourth byte must break the signature.
    changed[3] ^= 1;
    std::vector<std::uint8_t> empty;

    // Errors come in layers. Outer base64 and padding failures carry the decoder's own text,
    // malformed lines give kInvalidEncoding, an unknown tag gives kUnsupportedAlgorithm and a key
    // from another pair gives kKeyMismatch. A well-formed signature that does not check out,
    // including one with an altered trusted comment, gives kVerificationFailed.
    struct Case {
        const char* name;
        std::string key, sig;
        std::vector<std::uint8_t> data;
        std::string error;
    } cases[] = {
        {"changed byte", key, b64(sig_text), changed, kVerificationFailed},
        {"changed byte, legacy form", key, b64(fixture("package.bin.legacy.minisig")), changed,
         kVerificationFailed},
        {"empty package", key, b64(sig_text), empty, kVerificationFailed},
        {"other key", b64(fixture("other.pub")), b64(sig_text), data, kKeyMismatch},
        {"changed trusted comment", key,
         b64(replace_line(sig_text, 2, "trusted comment: velquist test packagf")), data,
         kVerificationFailed},
        {"third line without prefix", key,
         b64(replace_line(sig_text, 2, "comment: velquist test package")), data, kInvalidEncoding},
        {"missing lines", key, b64("untrusted comment: x\n"), data, kInvalidEncoding},
        {"short signature line", key, b64(replace_line(sig_text, 1, "RURaNtiqwsMmsaZH")), data,
         kInvalidEncoding},
        {"key line not base64", b64("untrusted comment: k\n!!!!\n"), b64(sig_text), data,
         kInvalidEncoding},
        {"unknown algorithm", key, b64(with_algorithm(sig_text, 'E', 'X')), data,
         kUnsupportedAlgorithm},
        {"lower-case algorithm", key, b64(with_algorithm(sig_text, 'e', 'd')), data,
         kUnsupportedAlgorithm},
        {"outer text not base64", key, "not base64!", data, "Invalid byte 32, offset 3."},
        {"outer padding missing", key, b64(sig_text).substr(0, b64(sig_text).size() - 1), data,
         "Invalid padding"},
    };
    for (const auto& c : cases) {
        auto r = verify_minisign(c.key, c.sig, c.data);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error) << c.name;
    }
}

TEST(Minisign, OuterTextMustBeUtf8) {
    // Bytes 0xFF and 0xFE cannot appear in UTF-8, so decoding fails, and the error quotes the
    // base64 input and mentions the .sig file.
    std::string bad = "untrusted comment: \xff\xfe\n";
    auto r = decode_minisign_signature(b64(bad));
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find(b64(bad)), std::string::npos);
    EXPECT_NE(r.error().find(".sig file"), std::string::npos);
    // Well-formed multi-byte text passes, while overlong forms, surrogate code points and
    // sequences cut short are refused.
    EXPECT_TRUE(decode_base64_text(b64("café ✓")));
    EXPECT_FALSE(decode_base64_text(b64("\xc0\x80")));      // overlong
    EXPECT_FALSE(decode_base64_text(b64("\xed\xa0\x80")));  // surrogate
    EXPECT_FALSE(decode_base64_text(b64("ab\xe2\x82")));    // cut short
    // An empty text decodes to nothing and the key reader then refuses it.
    EXPECT_TRUE(decode_base64_text(""));
    EXPECT_FALSE(decode_minisign_key(""));
}
