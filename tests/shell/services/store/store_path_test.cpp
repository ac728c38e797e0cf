/*
 * Tests resolve_store_path, which joins a relative name to the data directory after dropping "."
 * components and repeated slashes. It refuses empty, absolute and NUL-bearing names, names with a
 * ".." component, names without a file name, and a missing base, each with its own text. A second
 * test has resolve_store_file run while another thread keeps renaming files over the target.
 */
#include "shell/services/store/store_path.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>

#include "tests/shell/services/store/store_files.h"

namespace shell::store {
namespace {

TEST(StorePath, ResolvesInsideTheDataDirectory) {
    const std::filesystem::path base = "/data/org.brondaxe.velquist";
    struct Case {
        std::string name;
        std::string resolved;
    } cases[] = {
        {"tasks.json", "/data/org.brondaxe.velquist/tasks.json"},
        {"./tasks.json", "/data/org.brondaxe.velquist/tasks.json"},
        {"sub//inner/./x.json", "/data/org.brondaxe.velquist/sub/inner/x.json"},
        {"..json", "/data/org.brondaxe.velquist/..json"},
        {"a..b/c", "/data/org.brondaxe.velquist/a..b/c"},
    };
    // "..json" and "a..b" contain dots, but no component is exactly "..", so both are accepted.
    for (const auto& c : cases) {
        auto r = resolve_store_path(base, c.name);
        ASSERT_TRUE(r) << c.name << ": " << r.error();
        EXPECT_EQ(r->string(), c.resolved);
    }
}

TEST(StorePath, RefusedNames) {
    const std::filesystem::path base = "/data/app";
    struct Case {
        std::string name;
        std::string error;
    } cases[] = {
        {"", "store path is empty"},
        {"/etc/passwd", "store path must be relative to the app data directory: /etc/passwd"},
        {"../x.json", "store path must not contain a \"..\" component: ../x.json"},
        {"a/../../x.json", "store path must not contain a \"..\" component: a/../../x.json"},
        {"a/../b.json", "store path must not contain a \"..\" component: a/../b.json"},
        {"..", "store path must not contain a \"..\" component: .."},
        {".", "store path does not name a file: ."},
        {"dir/", "store path does not name a file: dir/"},
        {std::string("a\0b", 3), "store path must not contain a NUL character"},
    };
    // "a/../b.json" is refused even though it would stay inside the directory: any ".." component
    // is refused. "." and "dir/" name no file.
    for (const auto& c : cases) {
        auto r = resolve_store_path(base, c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error);
    }
    // With no base directory there is nothing to resolve against, and the error is "unknown path".
    EXPECT_EQ(resolve_store_path(std::nullopt, "tasks.json").error(), "unknown path");
}

}  // namespace
}  // namespace shell::store

namespace shell::store {
namespace {

// Another planner renames its saves over the file while this one resolves the name: the name
// leads to the file it names every time, never to the replaced one that no name leads to.
TEST(StorePath, AFileRenamedOverWhileItsNameIsResolvedIsStillThatName) {
    store_test::TempDir tmp;
    const std::filesystem::path data = tmp.path() / "app";
    store_test::write_file(data / "tasks.json", "{}");
    // The flag is atomic so that the writer thread sees the stop. The join ends that thread before
    // the temporary directory is removed.
    std::atomic<bool> stop{false};
    std::thread other([&] {
        for (int n = 0; !stop; ++n) {
            store_test::write_file(data / "other.tmp", std::to_string(n));
            std::filesystem::rename(data / "other.tmp", data / "tasks.json");
        }
    });
    int wrong = 0;
    for (int i = 0; i < 3000; ++i) {
        auto r = resolve_store_file(data, "tasks.json");
        // A failed resolution and a path other than data/tasks.json both count as wrong.
        if (!r || *r != data / "tasks.json") ++wrong;
    }
    stop = true;
    other.join();
    EXPECT_EQ(wrong, 0);
}

}  // namespace
}  // namespace shell::store
