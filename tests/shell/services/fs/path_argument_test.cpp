/*
 * Checks resolve_path_argument against a FakeDirs rooted at "/u", where base 14 resolves to
 * "/u/dir14". Plain paths and file URLs are given with or without a base, and each row compares
 * either the resolved path or the error text.
 */
#include "shell/services/fs/path_argument.h"

#include <gtest/gtest.h>

#include "tests/shell/services/support/service_call.h"

namespace {

TEST(PathArgument, ReadsPathsAndFileUrls) {
    testing_support::FakeDirs dirs("/u");
    const std::string traverse =
        "cannot traverse directory, rewrite the path without the use of `../`";
    // A base applies only to relative text, and "." and doubled slashes are normalized away. File
    // URLs accept a scheme in any case, an empty or localhost host, or a single slash, and are
    // percent-decoded. A one-letter scheme is kept as text. Other schemes, other hosts and
    // relative file URLs are refused. ".." is refused anywhere, encoded or not, while dots inside
    // a name pass. An unknown base fails.
    struct Case {
        std::string text;
        std::optional<long long> base;
        bool ok;
        std::string out;
    } const cases[] = {
        {"attachments/x", 14, true, "/u/dir14/attachments/x"},
        {"attachments/x/./a b.pdf", 14, true, "/u/dir14/attachments/x/a b.pdf"},
        {"/abs/file", 14, true, "/abs/file"},
        {"/abs//file", std::nullopt, true, "/abs/file"},
        {"file:///u/dir14/a%20b", std::nullopt, true, "/u/dir14/a b"},
        {"FILE://localhost/etc/x", std::nullopt, true, "/etc/x"},
        {"file:/etc/y", std::nullopt, true, "/etc/y"},
        {"c:notaurl", std::nullopt, true, "c:notaurl"},  // one letter: a drive, no scheme
        {"http://example.com/a", 14, false, "URL is not a valid path"},
        {"javascript:alert(1)", 14, false, "URL is not a valid path"},
        {"file://elsewhere/etc/x", std::nullopt, false, "URL is not a valid path"},
        {"file:relative", std::nullopt, false, "URL is not a valid path"},
        {"attachments/../tasks.json", 14, false, traverse},
        {"..", 14, false, traverse},
        {"/u/dir14/../../etc", std::nullopt, false, traverse},
        {"file:///u/%2E%2E/etc", std::nullopt, false, traverse},
        {"a..b/c..", 14, true, "/u/dir14/a..b/c.."},
        {"attachments", 99, false, "unknown path"},
    };
    for (const auto& c : cases) {
        auto r = services::resolve_path_argument(c.text, c.base, dirs);
        // ASSERT stops at a row whose success is wrong, because the next line would otherwise read
        // the wrong member of the result.
        ASSERT_EQ(r.has_value(), c.ok) << c.text;
        EXPECT_EQ(r ? r->string() : r.error(), c.out) << c.text;
    }
}

}  // namespace
