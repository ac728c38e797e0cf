/*
 * Checks decode_bridge_request, which turns a bridge URL, its headers, its body and the page's
 * origin into a request, and answer_headers, which builds the reply headers. The command comes
 * from the percent-decoded URL path, and the callback and error ids come from headers. The body is
 * parsed as JSON only when Content-Type says JSON; otherwise the raw bytes are kept. The
 * transport's own headers are removed and the remaining ones are kept under lower-case names.
 * Every refusal yields an error string that the tests match exactly.
 */
#include "shell/bridge/transport.h"

#include <gtest/gtest.h>

namespace shell {
namespace {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Copies the characters of s into a Bytes body.
Bytes bytes(std::string_view s) {
    return Bytes(s.begin(), s.end());
}

// These are the headers every call carries, with Content-Type last. Callback 4294967295 is the
// largest 32-bit value, so the full unsigned range must be accepted. Tests append to this list or
// edit it to build each case.
Headers call_headers(std::string content_type = "application/json") {
    return {{"X-Bridge-Callback", "4294967295"},
            {"X-Bridge-Error", "17"},
            {"X-Bridge-Key", "key"},
            {"Content-Type", content_type}};
}

TEST(Transport, DecodesAJsonCall) {
    // A charset parameter after the media type still counts as JSON.
    auto headers = call_headers("application/json; charset=UTF-8");
    headers.push_back({"Options", "{\"baseDir\":14}"});
    auto req = decode_bridge_request("bridge://localhost/plugin%3Astore%7Cset", headers,
                                     bytes(R"({"rid":1,"key":"k","value":[1]})"),
                                     "app://localhost/Calendar");
    ASSERT_TRUE(req) << req.error();
    EXPECT_EQ(req->cmd, "plugin:store|set");
    EXPECT_EQ(req->callback, 4294967295u);
    EXPECT_EQ(req->error, 17u);
    EXPECT_EQ(req->key, "key");
    EXPECT_EQ(req->origin_url, "app://localhost/Calendar");
    ASSERT_NE(req->json(), nullptr);
    // json() gives the parsed body because the content type was JSON.
    EXPECT_EQ((*req->json())["value"], nlohmann::json::array({1}));
    // Only the call's own headers remain, under lower-case names.
    EXPECT_EQ(req->headers, (std::map<std::string, std::string>{{"options", "{\"baseDir\":14}"}}));
}

TEST(Transport, TheBodyPartHeaderIsTheTransportsOwn) {
    auto headers = call_headers("application/octet-stream");
    // X-Bridge-Body is consumed like the other X-Bridge headers, so only "path" is left for the
    // command.
    headers.push_back({"X-Bridge-Body", "7 8388608 8388613"});
    headers.push_back({"path", "a.bin"});
    auto req = decode_bridge_request("bridge://localhost/plugin%3Afs%7Cwrite_file", headers,
                                     bytes("whole"), "app://localhost/");
    ASSERT_TRUE(req) << req.error();
    EXPECT_EQ(req->headers, (std::map<std::string, std::string>{{"path", "a.bin"}}));
}

TEST(Transport, OtherContentTypesKeepTheRawBytes) {
    // For the empty entry, pop_back drops Content-Type, which call_headers puts last, so a missing
    // type also keeps the raw bytes.
    for (std::string type : {"application/octet-stream", "text/plain", ""}) {
        auto headers = call_headers(type);
        if (type.empty()) headers.pop_back();
        auto req = decode_bridge_request("bridge://localhost/plugin%3Afs%7Cwrite_file", headers,
                                         bytes("{not json"), "app://localhost/");
        ASSERT_TRUE(req) << type << ": " << req.error();
        ASSERT_TRUE(req->bytes()) << type;
        // The body is not valid JSON, so this passes only because no parse is attempted for these
        // types.
        EXPECT_EQ(Bytes(req->bytes()->begin(), req->bytes()->end()), bytes("{not json"));
    }
}

TEST(Transport, CommandKeyIsThePercentDecodedPath) {
    struct Case {
        std::string_view url, cmd;
    } cases[] = {
        {"bridge://localhost/greet", "greet"},
        {"bridge://localhost/plugin%3aapp%7cname", "plugin:app|name"},
        {"bridge://localhost/%C3%A9t%C3%A9?ignored#too", "\xC3\xA9t\xC3\xA9"},
        {"bridge://localhost/a%2Fb", "a/b"},
    };
    // An encoded slash stays inside the command key rather than splitting it. Query and fragment
    // are not part of the key.
    for (const auto& c : cases) {
        auto req = decode_bridge_request(c.url, call_headers(), bytes("{}"), "");
        ASSERT_TRUE(req) << c.url << ": " << req.error();
        EXPECT_EQ(req->cmd, c.cmd);
    }
}

TEST(Transport, RefusesMalformedRequests) {
    struct Case {
        const char* what;
        std::string url;
        Headers headers;
        std::string body;
        std::string error;
    };
    auto without = [](std::string_view name) {
        Headers h = call_headers();
        std::erase_if(h, [&](auto& p) { return p.first == name; });
        return h;
    };
    // Replaces one header's value and also appends a per-call "path" header.
    auto with = [](std::string name, std::string value) {
        Headers h = call_headers();
        for (auto& p : h)
            if (p.first == name) p.second = value;
        h.push_back({"path", "x"});
        return h;
    };
    // Ids must be plain decimal within 32 bits: 4294967296 is one past the largest, and a leading
    // minus or plus is refused. An empty body is not valid JSON, and a path of just "/" or none
    // gives no command.
    Case cases[] = {
        {"malformed JSON", "bridge://localhost/greet", call_headers(),
         "{\"name\":", "request body is not valid JSON"},
        {"empty JSON body", "bridge://localhost/greet", call_headers(), "",
         "request body is not valid JSON"},
        {"no callback id", "bridge://localhost/greet", without("X-Bridge-Callback"), "{}",
         "missing header x-bridge-callback"},
        {"no error id", "bridge://localhost/greet", without("X-Bridge-Error"), "{}",
         "missing header x-bridge-error"},
        {"id past 32 bits", "bridge://localhost/greet", with("X-Bridge-Callback", "4294967296"),
         "{}", "header x-bridge-callback is not a callback id: 4294967296"},
        {"negative id", "bridge://localhost/greet", with("X-Bridge-Error", "-1"), "{}",
         "header x-bridge-error is not a callback id: -1"},
        {"id with sign", "bridge://localhost/greet", with("X-Bridge-Error", "+1"), "{}",
         "header x-bridge-error is not a callback id: +1"},
        {"empty command", "bridge://localhost/", call_headers(), "{}",
         "bridge URL without command"},
        {"no path", "bridge://localhost", call_headers(), "{}", "bridge URL without command"},
        {"bad escape", "bridge://localhost/gr%2", call_headers(), "{}",
         "bridge URL has a malformed percent escape"},
        {"bad hex", "bridge://localhost/gr%zzeet", call_headers(), "{}",
         "bridge URL has a malformed percent escape"},
        {"key not UTF-8", "bridge://localhost/%FF", call_headers(), "{}",
         "command key is not valid UTF-8"},
    };
    for (const auto& c : cases) {
        auto req = decode_bridge_request(c.url, c.headers, bytes(c.body), "");
        ASSERT_FALSE(req) << c.what;
        EXPECT_EQ(req.error(), c.error) << c.what;
    }
}

TEST(Transport, RefusesPerCallHeadersThatAreNotUtf8) {
    // Each value is a byte sequence that is not valid UTF-8.
    for (std::string value : {"\xFF", "\xC3", "\xED\xA0\x80", "\xC0\xAF"}) {
        auto headers = call_headers();
        headers.push_back({"Path", value});
        auto req = decode_bridge_request("bridge://localhost/x", headers, bytes("{}"), "");
        ASSERT_FALSE(req);
        // The header was sent as "Path", yet the error names it in lower case.
        EXPECT_EQ(req.error(), "header path is not valid UTF-8");
    }
    auto headers = call_headers();
    // Percent signs and multi-byte UTF-8, up to four-byte sequences, are accepted in a per-call
    // header value.
    headers.push_back({"path", "%C3%A9t%C3%A9/\xC3\xA9\xF0\x9F\x98\x80"});
    EXPECT_TRUE(decode_bridge_request("bridge://localhost/x", headers, bytes("{}"), ""));
}

TEST(Transport, AnswerHeadersNameTheOriginAndTheStatus) {
    using H = std::vector<std::pair<std::string, std::string>>;
    // A success answer names the origin, exposes X-Bridge-Status to the page's script, then gives
    // the status and the content type, in that order.
    EXPECT_EQ(answer_headers({true, "application/octet-stream", {}}, "app://localhost"),
              (H{{"Access-Control-Allow-Origin", "app://localhost"},
                 {"Access-Control-Expose-Headers", "X-Bridge-Status"},
                 {"X-Bridge-Status", "ok"},
                 {"Content-Type", "application/octet-stream"}}));
    auto error = answer_headers({false, "application/json", {}}, "app://localhost");
    // The third header carries the status, so a failed answer reads "error".
    EXPECT_EQ(error[2], (std::pair<std::string, std::string>{"X-Bridge-Status", "error"}));
}

}  // namespace
}  // namespace shell
