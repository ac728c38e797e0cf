/*
 * Tests parse_store_text, nesting_depth and read_store_file. A text is accepted only when it is a
 * single JSON object, optionally surrounded by whitespace. Its top-level keys keep their file
 * order, and nesting past kMaxStoreDepth is refused. read_store_file turns a path into a state
 * (Loaded, Unreadable or Missing) together with the entries it read.
 */
#include "shell/services/store/store_file_reader.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "tests/shell/services/store/store_files.h"

namespace shell::store {
namespace {

using nlohmann::json;

// Keys are gathered in the iteration order of StoreEntries, so comparing these vectors checks
// order as well as membership.
std::vector<std::string> keys_of(const StoreEntries& e) {
    std::vector<std::string> keys;
    for (const auto& [k, v] : e) keys.push_back(k);
    return keys;
}

TEST(StoreFileReader, ObjectIsTakenInInFileOrder) {
    auto e = parse_store_text(" \n{\"b\": {\"z\": 1, \"a\": [1, {\"k\": 2}]}, \"a\": 2, \"c\": {}}\r\n\t ");
    ASSERT_TRUE(e);
    EXPECT_EQ(keys_of(*e), (std::vector<std::string>{"b", "a", "c"}));
    // json equality ignores member order, so only the top-level order is checked here.
    EXPECT_EQ(*e->find("b"), json::parse(R"({"a": [1, {"k": 2}], "z": 1})"));
}

// "x" keeps the place it took first, ahead of "y", but holds its last value, 3.
TEST(StoreFileReader, RepeatedKeyKeepsFirstPlaceAndLastValue) {
    auto e = parse_store_text(R"({"x": 1, "y": 2, "x": 3})");
    ASSERT_TRUE(e);
    EXPECT_EQ(keys_of(*e), (std::vector<std::string>{"x", "y"}));
    EXPECT_EQ(*e->find("x"), 3);
}

TEST(StoreFileReader, TextsThatAreNoStore) {
    // deep_list never closes and is deeper than any limit. deep_object is well formed, so its
    // refusal can only come from its 600 levels of depth.
    const std::string deep_list(100000, '[');
    const std::string deep_object = [] {
        std::string s;
        for (int i = 0; i < 600; ++i) s += "{\"a\":";
        s += "1";
        for (int i = 0; i < 600; ++i) s += "}";
        return s;
    }();
    // Among the refused texts are a byte order mark, trailing text or a comment, invalid UTF-8 in
    // a value or a key, a trailing comma and a NUL after the object.
    const std::string cases[] = {
        "",
        "   ",
        "[]",
        "[{\"a\": 1}]",
        "\"text\"",
        "42",
        "null",
        "{\"a\": 1} x",
        "{\"a\": 1}{}",
        "{\"a\": 1}\n// comment",
        "\xEF\xBB\xBF{\"a\": 1}",
        "{\"a\": \"\xC3\x28\"}",
        "{\"\xFF\": 1}",
        "{\"a\": 1",
        "{\"a\": 1,}",
        std::string("{\"a\": 1}\0", 9),
        deep_list,
        deep_object,
    };
    for (const auto& text : cases) EXPECT_FALSE(parse_store_text(text)) << text.substr(0, 40);
}

TEST(StoreFileReader, NestingUpToTheLimitIsAccepted) {
    // The top-level object is one level; brackets inside strings do not count.
    std::string ok = "{\"k\": \"[[[[{{{{\", \"v\": " + std::string(kMaxStoreDepth - 1, '[') +
                     std::string(kMaxStoreDepth - 1, ']') + "}";
    // The outer object counts as one level and kMaxStoreDepth-1 arrays add the rest, which is
    // exactly the limit. One more array in too_deep goes past it.
    auto e = parse_store_text(ok);
    ASSERT_TRUE(e);
    EXPECT_EQ(nesting_depth(*e->find("v")), kMaxStoreDepth - 1);
    std::string too_deep = "{\"v\": " + std::string(kMaxStoreDepth, '[') + std::string(kMaxStoreDepth, ']') + "}";
    EXPECT_FALSE(parse_store_text(too_deep));
}

TEST(StoreFileReader, NestingDepth) {
    // Each array or object adds a level. In the third case the outer object is 1, [ is 2, {"b" is
    // 3 and [] is 4, while "c": {} only reaches 2.
    EXPECT_EQ(nesting_depth(json(1)), 0u);
    EXPECT_EQ(nesting_depth(json::array()), 1u);
    EXPECT_EQ(nesting_depth(json::parse(R"({"a": [1, {"b": []}], "c": {}})")), 4u);
}

TEST(StoreFileReader, FileStates) {
    store_test::TempDir dir;
    const auto good = dir.path() / "good.json";
    store_test::write_file(good, "{\"a\": 1}");
    const auto bad = dir.path() / "bad.json";
    store_test::write_file(bad, "[1]");
    const auto folder = dir.path() / "folder.json";
    std::filesystem::create_directory(folder);
    const auto fifo = dir.path() / "fifo.json";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);

    // size counts top-level entries: good.json holds one key. A path below a regular file counts
    // as Missing rather than Unreadable.
    struct Case {
        std::filesystem::path file;
        StoreFileState state;
        std::size_t size;
    } cases[] = {
        {good, StoreFileState::Loaded, 1},
        {bad, StoreFileState::Unreadable, 0},
        {folder, StoreFileState::Unreadable, 0},
        {fifo, StoreFileState::Unreadable, 0},  // must not block
        {dir.path() / "missing.json", StoreFileState::Missing, 0},
        {good / "below-a-file.json", StoreFileState::Missing, 0},
    };
    for (const auto& c : cases) {
        auto content = read_store_file(c.file);
        EXPECT_EQ(content.state, c.state) << c.file;
        EXPECT_EQ(content.entries.size(), c.size) << c.file;
    }
}

}  // namespace
}  // namespace shell::store
