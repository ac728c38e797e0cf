// What a page can put into the JSON of a call, through the bridge's intake into each service:
// texts with lone UTF-16 surrogates arrive as U+FFFD, and values nested too deeply are refused
// with an error on the call before any service walks them.
#include <gtest/gtest.h>

#include <fstream>
#include <mutex>
#include <sstream>

#include "shell/bridge/event_listeners.h"
#include "shell/bridge/page_json.h"
#include "shell/bridge/transport.h"
#include "shell/services/event/event_service.h"
#include "shell/services/fs/fs_service.h"
#include "shell/services/opener/opener_service.h"
#include "shell/services/path/path_service.h"
#include "shell/services/store/store_service.h"
#include "tests/shell/services/support/page_side.h"
#include "tests/shell/services/support/scoped_host.h"

namespace {
using nlohmann::json;
using testing_support::Reply;
namespace stdfs = std::filesystem;

// Each lone surrogate in page JSON is expected to come out as this replacement, compared byte for
// byte.
const std::string fffd = "\xEF\xBF\xBD";
// The bridge's own text, identical for every service, since the bridge refuses the body before any
// service sees it.
const std::string too_deep = "request body is nested deeper than 1024 levels";

// nested(3, "x") gives "[[[x]]]"; depth counts arrays, so nested(1023) passes the bridge and
// nested(1024) is one level past it.
std::string nested(std::size_t depth, std::string_view inner = "") {
    return std::string(depth, '[') + std::string(inner) + std::string(depth, ']');
}

std::string repeated(std::string_view part, std::size_t times) {
    std::string out;
    out.reserve(part.size() * times);
    for (std::size_t i = 0; i < times; ++i) out += part;
    return out;
}

std::string read(const stdfs::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

class RecordingSink final : public shell::PageSink {
  public:
    // Channel messages are ignored; emitted events are recorded with their payloads under the
    // mutex, and each test reads `events` directly after its calls.
    void channel_message(std::uint32_t, const nlohmann::ordered_json&) override {}
    void emit_event(const std::string& event, const json& payload) override {
        std::lock_guard lock(mutex);
        events.push_back({event, payload});
    }
    std::mutex mutex;
    std::vector<std::pair<std::string, json>> events;
};

class PageJsonIntake : public ::testing::Test, protected testing_support::ScopedHost {
  protected:
    void SetUp() override {
        // Store resources and emitted events go to fixture members, so the test can inspect and
        // clear them.
        host.resources = &resources;
        host.page = &sink;
        stdfs::create_directories(appdata / "attachments");
    }

    // The call as the page's bridge script sends it: the command key in the URL, the JSON text
    // as the body. Extra headers go with it (the file-system service reads two).
    Reply page_call(shell::Service& service, const std::string& key, const std::string& body,
                    std::vector<std::pair<std::string, std::string>> extra = {},
                    std::string content_type = "application/json") {
        // The callback and error ids are fixed; extra headers are appended after the three
        // standard ones.
        std::vector<std::pair<std::string, std::string>> headers = {
            {"X-Bridge-Callback", "1"}, {"X-Bridge-Error", "2"}, {"Content-Type", content_type}};
        headers.insert(headers.end(), extra.begin(), extra.end());
        auto request =
            shell::decode_bridge_request("bridge://localhost/" + testing_support::uri_component(key),
                                         headers, shell::Bytes(body.begin(), body.end()),
                                         "app://localhost/");
        // A body the bridge refuses, too deep for example, comes back here as the call's error
        // without reaching the service.
        if (!request) return {false, request.error()};
        // The command is the part after '|', so "plugin:store|set" gives "set"; a key with no '|'
        // makes find return npos, which + 1 wraps to 0, keeping the whole key.
        const std::string command = key.substr(key.find('|') + 1);
        return testing_support::call_request(service, command, std::move(*request), grants(key));
    }

    shell::ResourceTable resources;
    RecordingSink sink;
};

TEST_F(PageJsonIntake, Store) {
    shell::store::StoreServiceDeps deps;
    deps.dirs = &dirs;
    deps.runtime = &runtime;
    deps.resources = &resources;
    deps.page = &sink;
    shell::store::StoreService store(std::move(deps));
    store.init(host, nullptr);
    // load answers with a resource id, dumped to JSON text so it can be pasted raw into later
    // bodies.
    auto loaded = page_call(store, "plugin:store|load", R"({"path":"tasks.json"})");
    ASSERT_TRUE(loaded.ok) << loaded.value;
    const std::string rid = loaded.value.dump();
    // Key and value are raw JSON texts, so their escapes reach the intake unparsed.
    auto set = [&](const std::string& key, const std::string& value) {
        return page_call(store, "plugin:store|set",
                         R"({"rid":)" + rid + R"(,"key":)" + key + R"(,"value":)" + value + "}");
    };
    struct Case {
        std::string key, value;
        std::string error;  // empty: stored
    } const cases[] = {
        // a task whose text the page's JSON.stringify wrote with lone surrogates
        {R"("t\ud800")", R"({"content":"devoir \udc00 fini \ud83d\ude00","done":false})", ""},
        {R"("\\ud800")", R"("\\ud800 stays as it is")", ""},
        // the store's own limit inside the bridge's: its own error text
        {R"("deep")", nested(511), ""},
        {R"("deeper")", nested(512), "invalid args `value` for command `set`: nested deeper than 511 levels"},
        {R"("deeper")", nested(1023), "invalid args `value` for command `set`: nested deeper than 511 levels"},
        // past the bridge's limit, up to a million levels, open or closed
        {R"("deeper")", nested(1024), too_deep},
        {R"("deeper")", nested(1000000), too_deep},
        {R"("deeper")", repeated("{\"a\":", 1000000) + "1" + std::string(1000000, '}'), too_deep},
        {R"("deeper")", "{\"a\":" + std::string(1000000, '['), too_deep},
    };
    for (const auto& c : cases) {
        auto r = set(c.key, c.value);
        EXPECT_EQ(r.ok, c.error.empty()) << c.key << " " << r.value.dump().substr(0, 80);
        if (!c.error.empty()) {
            EXPECT_EQ(r.value, c.error) << c.key;
        }
    }
    ASSERT_TRUE(page_call(store, "plugin:store|save", R"({"rid":)" + rid + "}").ok);
    const std::string text = read(appdata / "tasks.json");
    auto file = shell::parse_page_json(text);
    ASSERT_TRUE(file) << text.substr(0, 200);
    EXPECT_EQ(file->size(), 3u);
    EXPECT_EQ((*file)["t" + fffd],
              json({{"content", "devoir " + fffd + " fini \xF0\x9F\x98\x80"}, {"done", false}}));
    EXPECT_EQ((*file)["\\ud800"], "\\ud800 stays as it is");
    EXPECT_NE(text.find("\"t" + fffd + "\": {"), std::string::npos) << "written as UTF-8";
    EXPECT_FALSE(file->contains("deeper"));
    auto got = page_call(store, "plugin:store|get", R"({"rid":)" + rid + R"(,"key":"t\udfff"})");
    EXPECT_EQ(got.value, json::array({(*file)["t" + fffd], true}));
    // The loaded resource is released while the store still exists, before the store is destroyed
    // at the end of the test.
    resources.clear();
}

TEST_F(PageJsonIntake, Event) {
    shell::EventListeners listeners;
    services::EventService events(listeners);
    events.init(host, nullptr);
    struct Case {
        std::string body;
        json payload;       // as the page's listeners get it
        std::string error;  // or the call's error
    } const cases[] = {
        {R"({"event":"note","payload":{"text":"\ud800!"}})", {{"text", fffd + "!"}}, ""},
        {R"({"event":"n\udbff","payload":["\udfff\ud800"]})", json::array({fffd + fffd}), ""},
        {R"({"event":"note","payload":)" + nested(1023) + "}", nullptr, ""},
        {R"({"event":"note","payload":)" + nested(1024) + "}", nullptr, too_deep},
        {R"({"event":"note","payload":)" + nested(1000000) + "}", nullptr, too_deep},
    };
    for (const auto& c : cases) {
        sink.events.clear();
        auto r = page_call(events, "plugin:event|emit", c.body);
        // ASSERT stops at a mismatch before sink.events is indexed.
        ASSERT_EQ(r.ok, c.error.empty()) << c.body.substr(0, 60) << " " << r.value;
        if (!r.ok) {
            EXPECT_EQ(r.value, c.error);
            EXPECT_TRUE(sink.events.empty());
            continue;
        }
        ASSERT_EQ(sink.events.size(), 1u);
        EXPECT_FALSE(sink.events[0].first.empty());
        if (!c.payload.is_null()) {
            EXPECT_EQ(sink.events[0].second, c.payload);
        }
    }
    EXPECT_EQ(page_call(events, "plugin:event|emit", R"({"event":"n\udbff"})").ok, true);
    EXPECT_EQ(sink.events.back().first, "n" + fffd);
}

TEST_F(PageJsonIntake, FileSystem) {
    services::FsService files;
    files.init(host, nullptr);
    // recursive lets mkdir create the attachment folder's children, and remove take a folder that
    // is not empty.
    const std::string options = R"("options":{"baseDir":14,"recursive":true})";
    struct Case {
        std::string command, body;
        std::vector<std::pair<std::string, std::string>> headers;
        std::string error;          // empty: done
        stdfs::path made = {};      // what it made
    } const cases[] = {
        {"mkdir", R"({"path":"attachments/\ud800",)" + options + "}", {}, "", "attachments/" + fffd},
        {"mkdir", R"({"path":"attachments/\ud83d\ude00",)" + options + "}", {}, "",
         "attachments/\xF0\x9F\x98\x80"},
        {"mkdir", R"({"path":"attachments/x",)" + options + R"(,"more":)" + nested(1000000) + "}", {},
         too_deep},
        // a JSON body where bytes are expected: a list of numbers, or something far too deep
        {"write_file", "[104,105]", {{"path", "attachments%2Flist.txt"}, {"options", R"({"baseDir":14})"}},
         "", "attachments/list.txt"},
        {"write_file", nested(1000000, "104"),
         {{"path", "attachments%2Fdeep.txt"}, {"options", R"({"baseDir":14})"}}, too_deep},
        // the options header is JSON from the page too
        {"write_file", "[104]",
         {{"path", "attachments%2Fh.txt"}, {"options", R"({"baseDir":14,"x":)" + nested(2000) + "}"}},
         "invalid `options` header: nested deeper than 1024 levels"},
        {"write_file", "[104]",
         {{"path", "attachments%2F%ED%A0%80.txt"}, {"options", R"({"baseDir":14,"x":"\ud800"})"}},
         "path is not a valid UTF-8"},
        {"remove", R"({"path":"attachments/\udc00",)" + options + "}", {}, ""},
    };
    for (const auto& c : cases) {
        auto r = page_call(files, "plugin:fs|" + c.command, c.body, c.headers);
        EXPECT_EQ(r.ok, c.error.empty()) << c.command << " " << c.body.substr(0, 60) << " " << r.value;
        if (!c.error.empty()) {
            EXPECT_EQ(r.value, c.error);
        }
        // `made` is given only for calls that should leave an entry behind; it is checked right
        // after its call, before the later remove takes the replacement folder.
        if (!c.made.empty()) {
            EXPECT_TRUE(stdfs::exists(appdata / c.made)) << c.made;
        }
    }
    EXPECT_FALSE(stdfs::exists(appdata / "attachments" / fffd)) << "removed again";
    // The JSON body [104,105] was taken as two bytes and written as the text "hi".
    EXPECT_EQ(read(appdata / "attachments/list.txt"), "hi");
    EXPECT_FALSE(stdfs::exists(appdata / "attachments/deep.txt"));
    // Refusing the options header or the path header made no file, so h.txt is absent.
    EXPECT_FALSE(stdfs::exists(appdata / "attachments/h.txt"));
}

TEST_F(PageJsonIntake, PathAndOpener) {
    services::PathService paths(&dirs);
    paths.init(host, nullptr);
    auto recorder = std::make_shared<testing_support::RecordingOpener>();
    services::OpenerService opener(recorder);
    opener.init(host, nullptr);
    // copy ends with "/" so the surrogate text is appended straight after attachments/u/.
    const std::string copy = (appdata / "attachments/u").string() + "/";
    struct Case {
        shell::Service* service;
        std::string key, body;
        json answer;  // or the error text
        bool ok;
    } const cases[] = {
        {&paths, "plugin:path|join", R"({"paths":["a","\udc00b"]})", "a/" + fffd + "b", true},
        {&paths, "plugin:path|basename", R"({"path":"x/\ud800"})", fffd, true},
        {&paths, "plugin:path|join", R"({"paths":)" + nested(1000000) + "}", too_deep, false},
        {&opener, "plugin:opener|open_path", R"({"path":")" + copy + R"(\ud800.pdf"})", nullptr, true},
        {&opener, "plugin:opener|open_path", R"({"path":)" + nested(1000000) + "}", too_deep, false},
    };
    // value is compared with `answer` in every case, so successes check their result and failures
    // their error text; open_path answers null.
    for (const auto& c : cases) {
        auto r = page_call(*c.service, c.key, c.body);
        EXPECT_EQ(r.ok, c.ok) << c.key << " " << r.value;
        EXPECT_EQ(r.value, c.answer) << c.key << " " << c.body.substr(0, 60);
    }
    // The recorder here does not check for missing files, so the file need not exist, and the
    // opener got the path with the replacement in it.
    EXPECT_EQ(recorder->opened, std::vector<std::string>{copy + fffd + ".pdf"});
}

}  // namespace
