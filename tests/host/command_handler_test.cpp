/*
 * Tests host::command_handler on its own, with a hand-built request and a responder that records
 * whatever it is told. The only command it takes is "greet". A string name comes back inside a
 * fixed greeting. Any other shape of arguments is refused with a message naming the key and the
 * kind of value found. Any other command name is declined, and the responder is never called.
 */
#include "host/command_handler.h"

#include <gtest/gtest.h>

namespace {

// handled holds what command_handler returned. answered is set only if the responder's callback
// runs, so a declined call leaves it false.
struct Outcome {
    bool handled = false, answered = false, ok = false;
    std::string body;
};

Outcome call(std::string cmd, shell::InvokeBody body) {
    shell::InvokeRequest req;
    req.cmd = std::move(cmd);
    req.body = std::move(body);
    Outcome out;
    // The callback writes into out by reference. Because the tests read out as soon as the handler
    // returns, only answers given during that call are counted.
    shell::Responder responder([&](shell::Answer a) {
        out.answered = true;
        out.ok = a.ok;
        out.body.assign(a.body.begin(), a.body.end());
    });
    out.handled = host::command_handler(req, responder);
    return out;
}

using J = nlohmann::json;

TEST(CommandHandler, GreetsWithTheNameUnchanged) {
    // Names come back exactly as sent, whether accented, empty or padded with spaces, and the
    // extra key is ignored.
    for (std::string name : {"Zoé Çelik", "", "  spaced  "}) {
        auto out = call("greet", J{{"name", name}, {"extra", 5}});
        ASSERT_TRUE(out.handled);
        ASSERT_TRUE(out.ok);
        EXPECT_EQ(J::parse(out.body), "Hello, " + name + "! You've been greeted from C++!");
    }
}

TEST(CommandHandler, RejectsArgumentsThatAreNotAName) {
    const std::string missing =
        "invalid args `name` for command `greet`: command greet missing required key name";
    // Every type error starts with this prefix and ends with what was found; for example, a name
    // of 5 ends with "integer `5`, expected a borrowed string".
    const std::string type = "invalid args `name` for command `greet`: invalid type: ";
    // An array or null body, or a key that differs only in case, counts as a missing name.
    // Integers up to 18446744073709551615 are reported as integers, but one past that,
    // 18446744073709551616, is reported as the floating point 18446744073709552000.0.
    struct Case {
        shell::InvokeBody body;
        std::string error;
    } cases[] = {
        {J::object(), missing},
        {J::array(), missing},
        {J::array({"a"}), missing},
        {J(nullptr), missing},
        {J{{"Name", "x"}}, missing},
        {J{{"name", 5}}, type + "integer `5`, expected a borrowed string"},
        {J{{"name", -9223372036854775807 - 1}},
         type + "integer `-9223372036854775808`, expected a borrowed string"},
        {J::parse(R"({"name":18446744073709551615})"),
         type + "integer `18446744073709551615`, expected a borrowed string"},
        {J::parse(R"({"name":18446744073709551616})"),
         type + "floating point `18446744073709552000.0`, expected a borrowed string"},
        {J::parse(R"({"name":1.5})"), type + "floating point `1.5`, expected a borrowed string"},
        {J::parse(R"({"name":1e3})"), type + "floating point `1000.0`, expected a borrowed string"},
        {J::parse(R"({"name":-0.0})"), type + "floating point `-0.0`, expected a borrowed string"},
        {J::parse(R"({"name":1e-7})"),
         type + "floating point `0.0000001`, expected a borrowed string"},
        {J{{"name", true}}, type + "boolean `true`, expected a borrowed string"},
        {J{{"name", false}}, type + "boolean `false`, expected a borrowed string"},
        {J{{"name", nullptr}}, type + "null, expected a borrowed string"},
        {J{{"name", J::array({"a", "b"})}}, type + "sequence, expected a borrowed string"},
        {J{{"name", J{{"first", "a"}}}}, type + "map, expected a borrowed string"},
        {shell::Bytes{'h', 'i'},
         "invalid args `name` for command `greet`: command greet expected a value for key name but "
         "the IPC call "
         "used a bytes payload"},
    };
    // A refusal is still an answer: handled and answered are both true, ok is false, and the body
    // is the error text as a JSON string.
    for (auto& c : cases) {
        auto out = call("greet", c.body);
        ASSERT_TRUE(out.handled) << c.error;
        ASSERT_TRUE(out.answered);
        EXPECT_FALSE(out.ok);
        EXPECT_EQ(J::parse(out.body), c.error);
    }
}

TEST(CommandHandler, DeclinesOtherNamesWithoutSettling) {
    // Names must match exactly. A change of case, added whitespace, a truncation or an empty name
    // is declined without an answer.
    for (std::string cmd : {"Greet", "greet ", " greet", "GREET", "greet\n", "gree", "hello", ""}) {
        auto out = call(cmd, J{{"name", "x"}});
        EXPECT_FALSE(out.handled) << cmd;
        EXPECT_FALSE(out.answered) << cmd;
    }
}

}  // namespace
