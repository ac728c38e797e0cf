/*
 * Tests how a store is written to text. Top-level keys keep the insertion order of StoreEntries.
 * Members of nested objects are sorted by their bytes. Each level is indented by two more spaces,
 * and empty containers appear as {} or []. Every value written by append_json_value must parse
 * back to the same value, so escaping and number forms can be changed only as far as that round
 * trip allows.
 */
#include "shell/services/store/store_format.h"

#include <gtest/gtest.h>

namespace shell::store {
namespace {

using nlohmann::json;

TEST(StoreFormat, EmptyStoreIsBraces) { EXPECT_EQ(format_store_file(StoreEntries{}), "{}"); }

TEST(StoreFormat, TopLevelKeepsStoreOrderNestedObjectsAreSorted) {
    StoreEntries e;
    e.set("zeta", json{{"uuid", "u"}, {"done", false}, {"attachments", json::object()},
                       {"content", "x"}, {"date", "2024-01-02"}, {"subject", ""}});
    e.set("alpha", json{{"b", json{{"y", 1}, {"x", json::array({1, json::array(), json::object()})}}},
                        {"a", nullptr}});
    // Setting an existing key replaces its value in place, so "zeta" stays ahead of "alpha".
    e.set("zeta", true);  // a replaced value keeps its place
    EXPECT_EQ(format_store_file(e),
              "{\n"
              "  \"zeta\": true,\n"
              "  \"alpha\": {\n"
              "    \"a\": null,\n"
              "    \"b\": {\n"
              "      \"x\": [\n"
              "        1,\n"
              "        [],\n"
              "        {}\n"
              "      ],\n"
              "      \"y\": 1\n"
              "    }\n"
              "  }\n"
              "}");
}

// Sorting is by bytes: "Zed" starts with 0x5A, which comes before lowercase letters. "éa" starts
// with 0xC3, which is above every ASCII byte, so it comes last.
TEST(StoreFormat, TaskRecordMembersInByteOrder) {
    StoreEntries e;
    e.set("t", json{{"uuid", "u"}, {"done", false}, {"attachments", {{"b", {{"uuid", "b"}, {"type", ""}, {"name", "n"}}}}},
                    {"content", ""}, {"date", "d"}, {"subject", "s"}, {"Zed", 0}, {"éa", 1}});
    EXPECT_EQ(format_store_file(e),
              "{\n  \"t\": {\n    \"Zed\": 0,\n    \"attachments\": {\n      \"b\": {\n"
              "        \"name\": \"n\",\n        \"type\": \"\",\n        \"uuid\": \"b\"\n      }\n"
              "    },\n    \"content\": \"\",\n    \"date\": \"d\",\n    \"done\": false,\n"
              "    \"subject\": \"s\",\n    \"uuid\": \"u\",\n    \"éa\": 1\n  }\n}");
}

TEST(StoreFormat, ValuesTable) {
    struct Case {
        json value;
        std::string text;
    } cases[] = {
        {"quote\" backslash\\", R"("quote\" backslash\\")"},
        {"\b\f\n\r\t", R"("\b\f\n\r\t")"},
        {std::string("\x00\x01\x1f", 3), R"("\u0000\u0001\u001f")"},
        {"\x0b\x1b", R"("\u000b\u001b")"},
        {" \x7f/", "\" \x7f/\""},
        {"Éducation musicale, Mathématiques", "\"Éducation musicale, Mathématiques\""},
        {"\u2028\u2029 \U0001F600", "\"\u2028\u2029 \U0001F600\""},
        {"", "\"\""},
        {true, "true"},
        {false, "false"},
        {nullptr, "null"},
        {0, "0"},
        {-42, "-42"},
        {18446744073709551615ull, "18446744073709551615"},
        {0.5, "0.5"},
        {-2.25, "-2.25"},
        {0.1, "0.1"},
        {1e21, "1e+21"},
        {json::object(), "{}"},
        {json::array(), "[]"},
        {json::array({json::array({json::array()})}), "[\n  [\n    []\n  ]\n]"},
        {json::array({"a", 1, nullptr}), "[\n  \"a\",\n  1,\n  null\n]"},
    };
    for (const auto& c : cases) {
        std::string out;
        // The last argument is the starting indent level. Nested arrays are indented relative to
        // it, as in the three-level case.
        append_json_value(out, c.value, 0);
        EXPECT_EQ(out, c.text) << c.value.dump();
        // What is written reads back as the same value.
        EXPECT_EQ(json::parse(out), c.value) << out;
    }
}

// Keys take the same escapes as string values, both at the top level and in nested objects.
TEST(StoreFormat, KeysAreEscapedLikeTexts) {
    StoreEntries e;
    e.set("a\"b\n", json{{"\t", 1}});
    EXPECT_EQ(format_store_file(e), "{\n  \"a\\\"b\\n\": {\n    \"\\t\": 1\n  }\n}");
}

}  // namespace
}  // namespace shell::store
