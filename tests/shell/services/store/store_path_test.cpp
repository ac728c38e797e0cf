#include "shell/services/store/store_path.h"

#include <gtest/gtest.h>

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
    for (const auto& c : cases) {
        auto r = resolve_store_path(base, c.name);
        ASSERT_FALSE(r) << c.name;
        EXPECT_EQ(r.error(), c.error);
    }
    EXPECT_EQ(resolve_store_path(std::nullopt, "tasks.json").error(), "unknown path");
}

}  // namespace
}  // namespace shell::store
