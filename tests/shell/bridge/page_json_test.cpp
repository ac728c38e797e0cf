#include "shell/bridge/page_json.h"

#include <gtest/gtest.h>

#include <pthread.h>

namespace shell {
namespace {

using nlohmann::json;

std::string nested(std::size_t depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

TEST(PageJson, LoneSurrogateEscapesBecomeTheReplacementCharacter) {
    const std::string fffd = "\xEF\xBF\xBD";
    struct Case {
        std::string text;
        json value;
    } const cases[] = {
        {R"("\ud800")", fffd},
        {R"("\uDBFF")", fffd},
        {R"("\udc00")", fffd},
        {R"("a\ud800b")", "a" + fffd + "b"},
        {R"("\ud800\ud800")", fffd + fffd},
        {R"("\udc00\ud800")", fffd + fffd},
        {R"("\ud800\u0041")", fffd + "A"},
        {R"("\ud800\n")", fffd + "\n"},
        // the high half of a pair that comes too late, after a lone high one
        {R"("\ud800\ud83d\ude00")", fffd + "\xF0\x9F\x98\x80"},
        // valid pairs and escaped backslashes stay as they are
        {R"("\ud83d\ude00")", "\xF0\x9F\x98\x80"},
        {R"("\uD83D\uDE00")", "\xF0\x9F\x98\x80"},
        {R"("\\ud800")", "\\ud800"},
        {R"("\\\ud800")", "\\" + fffd},
        {R"("\\\\ud800")", "\\\\ud800"},
        {R"("\u00e9\ufffd")", "\xC3\xA9" + fffd},
        // in keys, nested, and in every member of a call
        {R"({"\udfff": {"t": ["\ud800"]}})", json{{fffd, {{"t", {fffd}}}}}},
    };
    for (const auto& c : cases) {
        auto v = parse_page_json(c.text);
        ASSERT_TRUE(v) << c.text;
        EXPECT_EQ(*v, c.value) << c.text;
    }
    // Only lone escapes are touched, and the text keeps its length.
    EXPECT_EQ(mend_lone_surrogates(R"(["\ud83d\ude00", "\\ud800", "x"])"), std::nullopt);
    EXPECT_EQ(mend_lone_surrogates(R"(["\ud800", "\\ud800"])"), R"(["\ufffd", "\\ud800"])");
    EXPECT_EQ(mend_lone_surrogates(R"("\ud800)"), R"("\ufffd)");
    EXPECT_EQ(mend_lone_surrogates("\"\\ud8"), std::nullopt);
    EXPECT_EQ(mend_lone_surrogates("\\"), std::nullopt);
}

TEST(PageJson, DepthIsBoundedWhileParsing) {
    struct Case {
        std::string text;
        bool ok;
        PageJsonError error = PageJsonError::NotJson;
    } const cases[] = {
        {nested(kMaxPageJsonDepth), true},
        {nested(kMaxPageJsonDepth - 1, "{\"a\":1}"), true},
        {nested(kMaxPageJsonDepth + 1), false, PageJsonError::TooDeep},
        {nested(kMaxPageJsonDepth, "{}"), false, PageJsonError::TooDeep},
        // a million levels, closed or not: refused at the first level too many
        {nested(1000000), false, PageJsonError::TooDeep},
        {std::string(1000000, '['), false, PageJsonError::TooDeep},
        {"{\"a\":" + std::string(1000000, '['), false, PageJsonError::TooDeep},
        // not JSON at all
        {"", false},
        {"[1,]", false},
        {"{} x", false},
        {nested(10).substr(1), false},
        {"\"\xff\"", false},
        {std::string("[\"a\0\"]", 6), false},
    };
    for (const auto& c : cases) {
        auto v = parse_page_json(c.text);
        EXPECT_EQ(v.has_value(), c.ok) << c.text.substr(0, 40);
        if (!c.ok && !v) {
            EXPECT_EQ(v.error(), c.error) << c.text.substr(0, 40);
        }
    }
    EXPECT_EQ(too_deep_reason(), "nested deeper than 1024 levels");
}

// What every service may do with a value it was given: copy it, compare it, write it out. At
// the deepest a page can send, that fits in half the stack a worker thread has.
TEST(PageJson, TheDeepestValueCanBeWalkedOnHalfAWorkersStack) {
    auto v = parse_page_json("{\"value\":" + nested(kMaxPageJsonDepth - 1) + "}");
    ASSERT_TRUE(v);
    struct Walk {
        const json* value;
        std::string text;
        bool same = false;
    } walk{&*v, {}, false};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, 4u << 20);
    pthread_t thread;
    ASSERT_EQ(pthread_create(
                  &thread, &attr,
                  [](void* arg) -> void* {
                      auto* w = static_cast<Walk*>(arg);
                      json copy = *w->value;
                      w->same = copy == *w->value;
                      w->text = copy.dump(2);
                      return nullptr;
                  },
                  &walk),
              0);
    pthread_join(thread, nullptr);
    pthread_attr_destroy(&attr);
    EXPECT_TRUE(walk.same);
    EXPECT_EQ(parse_page_json(walk.text), *v);
}

}  // namespace
}  // namespace shell
