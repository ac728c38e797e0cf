/*
 * Tests StoreService through its command interface, with each test building the service over a
 * temporary data folder. The service's collaborators are replaced: directory lookup is faked,
 * emitted events are recorded, save waits run on a clock the test moves, and a counting writer
 * wraps the real atomic writer. Commands go through send, call and ok, which hand a promise-backed
 * Responder to handle and parse the answer body as JSON. A change restarts a wait, and advance
 * ends it by posting the save onto the store's strand. Then settle sends a harmless command so
 * that save has run before files are checked. Exit events, resources.close and clear, and
 * save_pending write outside that wait.
 */
#include "shell/services/store/store_service.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <asio/post.hpp>
#include <future>
#include <optional>
#include <thread>

#include "shell/services/store/store_file_reader.h"
#include "tests/shell/services/store/store_files.h"

namespace shell::store {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using store_test::read_file;
using store_test::write_file;
using namespace std::chrono_literals;

// Resolves only AppData, to `data`; resetting `data` makes every lookup fail, which is how
// LoadRefusals reaches the "unknown path" answer.
class FakeDirs final : public platform::Dirs {
public:
    std::optional<fs::path> data;
    std::optional<fs::path> resolve(platform::BaseDirectory dir) const override {
        return dir == platform::BaseDirectory::AppData ? data : std::nullopt;
    }
};

// Keeps each emitted event as an {event, payload} object under a mutex, since the service emits
// from its own threads while the test reads; channel messages are dropped.
class RecordingSink final : public PageSink {
public:
    void channel_message(std::uint32_t, const nlohmann::ordered_json&) override {}
    void emit_event(const std::string& event, const json& payload) override {
        std::lock_guard lock(mutex_);
        events_.push_back({{"event", event}, {"payload", payload}});
    }
    // Returns a copy, so a comparison sees a snapshot that later emits cannot change.
    std::vector<json> events() const {
        std::lock_guard lock(mutex_);
        return events_;
    }

private:
    mutable std::mutex mutex_;
    std::vector<json> events_;
};

// Save waits on a clock the test moves by hand. A wait that ends runs its callback on the
// store's strand, as the real timer does.
class ManualWaits {
public:
    // Each wait the service asks for gets a Slot shared by the Wait handed out and the list kept
    // here, so advance can still reach it. The lambda captures this, and in the fixture the
    // service is declared after `waits`, so it is destroyed first.
    SaveWaitFactory factory() {
        return [this](Runtime::Strand strand) -> std::unique_ptr<SaveWait> {
            // A new slot has no callback, so nothing fires for it until restart sets on_end and a
            // deadline.
            auto slot = std::make_shared<Slot>(Slot{std::move(strand), {}, {}});
            std::lock_guard lock(mutex_);
            slots_.push_back(slot);
            return std::make_unique<Wait>(*this, slot);
        };
    }
    // Posts every callback whose deadline has come. std::exchange empties on_end, so a slot fires
    // once per restart. Example with the 100 ms wait: restart at 450 ms sets the deadline to 550
    // ms, advancing to 549 posts nothing, and reaching 550 posts once. asio::post never runs the
    // callback inline, so holding mutex_ here cannot deadlock with restart.
    void advance(std::chrono::milliseconds by) {
        std::lock_guard lock(mutex_);
        now_ += by;
        for (auto& slot : slots_)
            if (slot->on_end && slot->deadline <= now_)
                asio::post(slot->strand, std::exchange(slot->on_end, {}));
    }

private:
    struct Slot {
        Runtime::Strand strand;
        std::chrono::milliseconds deadline;
        std::function<void()> on_end;
    };
    struct Wait final : SaveWait {
        Wait(ManualWaits& owner, std::shared_ptr<Slot> slot) : owner(owner), slot(std::move(slot)) {}
        // A restart replaces any earlier callback and moves the deadline to now_ + kSaveDelay;
        // this reset is what turns a burst of changes into one write.
        void restart(std::function<void()> on_end) override {
            std::lock_guard lock(owner.mutex_);
            slot->deadline = owner.now_ + kSaveDelay;
            slot->on_end = std::move(on_end);
        }
        ManualWaits& owner;
        std::shared_ptr<Slot> slot;
    };
    std::mutex mutex_;
    std::chrono::milliseconds now_{0};
    std::vector<std::shared_ptr<Slot>> slots_;
};

// The real writer, counted, with failures on demand; it notes when it was first called.
class CountingWriter final : public StoreFileWriter {
public:
  // Counts every attempt, failed ones included, and records the time of the first call only. While
  // fail_next is above zero, a call returns "disk full" without touching the disk, so the old file
  // stays as it was. Otherwise it hands the write to the real AtomicFileWriter.
  std::expected<void, std::string> write_in(int dir, const std::string& name, const fs::path& file,
                                            std::string_view content,
                                            const std::function<bool()>& may_replace) override {
      // The mutex is needed because writes come from the service's threads while the test reads
      // the counters.
      std::lock_guard lock(mutex_);
      ++attempts;
      if (!first_at) first_at = std::chrono::steady_clock::now();
      if (fail_next > 0) {
          --fail_next;
          return std::unexpected("disk full");
      }
      return real_.write_in(dir, name, file, content, may_replace);
  }
    int count() {
        std::lock_guard lock(mutex_);
        return attempts;
    }
    std::optional<std::chrono::steady_clock::time_point> first_write() {
        std::lock_guard lock(mutex_);
        return first_at;
    }
    void fail(int n) {
        std::lock_guard lock(mutex_);
        fail_next = n;
    }

private:
    std::mutex mutex_;
    AtomicFileWriter real_;
    int attempts = 0;
    int fail_next = 0;
    std::optional<std::chrono::steady_clock::time_point> first_at;
};

struct Reply {
    bool ok;
    json value;  // the answer, or the error text
};

class StoreServiceTest : public ::testing::Test {
protected:
    // Every test starts with manual waits; tests that need other waits call make_service again,
    // which replaces the service.
    StoreServiceTest() {
        dirs.data = tmp.path() / "org.brondaxe.velquist";
        make_service(waits.factory());
    }

    // The writer is one shared_ptr kept across rebuilds, so its counts and failures carry over
    // from one service to the next. `now` returns a fixed instant, so names derived from the
    // clock, such as the -corrupt- suffix, are predictable.
    void make_service(SaveWaitFactory wait) {
        StoreServiceDeps deps;
        deps.dirs = &dirs;
        deps.runtime = &runtime;
        deps.resources = &resources;
        deps.page = &sink;
        deps.save_wait = std::move(wait);
        deps.writer = writer;
        deps.now = [] { return std::chrono::sys_days{std::chrono::year{2026} / 12 / 16} + 4h + 5min + 6s; };
        service = std::make_unique<StoreService>(std::move(deps));
    }

    // The request's cmd carries the plugin prefix while handle gets the bare command. Error
    // answers are JSON too, so their text arrives as a JSON string. The EXPECT checks that handle
    // took the command; a false return means it was not handled at all.
    std::future<Reply> send(const std::string& command, json args) {
        auto promise = std::make_shared<std::promise<Reply>>();
        auto future = promise->get_future();
        InvokeRequest request;
        request.cmd = "plugin:store|" + command;
        request.body = std::move(args);
        Responder responder([promise](Answer a) {
            std::string text(a.body.begin(), a.body.end());
            promise->set_value({a.ok, json::parse(text)});
        });
        EXPECT_TRUE(service->handle(command, request, responder, {})) << command;
        return future;
    }
    // A command left unanswered for 30 s is flagged; get() still waits after that.
    Reply call(const std::string& command, json args) {
        auto f = send(command, std::move(args));
        EXPECT_EQ(f.wait_for(30s), std::future_status::ready) << command << " was never answered";
        return f.get();
    }
    json ok(const std::string& command, json args) {
        Reply r = call(command, std::move(args));
        EXPECT_TRUE(r.ok) << command << ": " << r.value.dump();
        return r.value;
    }
    std::uint32_t load(const std::string& name) { return ok("load", {{"path", name}}).get<std::uint32_t>(); }
    // Lets a save that a wait just ended run: the store's strand answers in order.
    void settle(std::uint32_t rid) { ok("length", {{"rid", rid}}); }
    // A closed store writes on its strand, out of reach of commands: wait for the writer instead.
    void wait_for_writes(int n) {
        // Polls for about 30 s (3000 × 10 ms), then checks the exact count, so extra writes also
        // fail.
        for (int i = 0; i < 3000 && writer->count() < n; ++i) std::this_thread::sleep_for(10ms);
        EXPECT_EQ(writer->count(), n);
    }
    fs::path data(const std::string& name) const { return *dirs.data / name; }

    // Declared first, so it is destroyed last, after the service and the stores that write into
    // it.
    store_test::TempDir tmp;
    FakeDirs dirs;
    Runtime runtime{2};
    ResourceTable resources;
    RecordingSink sink;
    ManualWaits waits;
    std::shared_ptr<CountingWriter> writer = std::make_shared<CountingWriter>();
    std::unique_ptr<StoreService> service;
};

// Loads that resolve to the same file share one resource id, "./tasks.json" included. get_store
// answers null for a file never loaded, and a store for a missing file starts empty.
TEST_F(StoreServiceTest, OneStorePerResolvedFile) {
    const auto rid = load("tasks.json");
    EXPECT_EQ(load("tasks.json"), rid);
    EXPECT_EQ(load("./tasks.json"), rid);
    EXPECT_NE(load("subjects.json"), rid);
    EXPECT_EQ(ok("get_store", {{"path", "tasks.json"}}), rid);
    EXPECT_EQ(ok("get_store", {{"path", "other.json"}}), nullptr);
    EXPECT_EQ(ok("entries", {{"rid", rid}}), json::array());
}

// Each refusal answers with exact error text. After dirs.data is reset, load fails and the data
// folder is never created.
TEST_F(StoreServiceTest, LoadRefusals) {
    struct Case {
        json args;
        std::string error;
    } cases[] = {
        {{{"path", "../tasks.json"}}, "store path must not contain a \"..\" component: ../tasks.json"},
        {{{"path", "/tmp/tasks.json"}}, "store path must be relative to the app data directory: /tmp/tasks.json"},
        {json::object(), "invalid args `path` for command `load`: missing required key path"},
        {{{"path", 3}}, "invalid args `path` for command `load`: expected a string, found number"},
        {{{"path", "a.json"}, {"options", 1}},
         "invalid args `options` for command `load`: expected an object, found number"},
    };
    for (const auto& c : cases) {
        Reply r = call("load", c.args);
        EXPECT_FALSE(r.ok) << c.args.dump();
        EXPECT_EQ(r.value, c.error);
    }
    dirs.data.reset();
    EXPECT_EQ(call("load", {{"path", "tasks.json"}}).value, "unknown path");
    EXPECT_FALSE(fs::exists(tmp.path() / "org.brondaxe.velquist"));
}

// The file's member order is kept (s2 before s1) because entries is an array. The values inside
// are json objects, which compare as sorted maps, so key order within "s1" does not matter.
TEST_F(StoreServiceTest, ExistingFileIsTakenInAndKeepsItsOrder) {
    write_file(data("subjects.json"), R"({"s2": {"name": "B"}, "s1": {"name": "A", "color": "#000000"}})");
    const auto rid = load("subjects.json");
    EXPECT_EQ(ok("entries", {{"rid", rid}}),
              json::parse(R"([["s2", {"name": "B"}], ["s1", {"color": "#000000", "name": "A"}]])"));
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "s1"}}), json::parse(R"([{"color": "#000000", "name": "A"}, true])"));
    EXPECT_EQ(ok("get", {{"rid", rid}, {"key", "nope"}}), json::parse("[null, false]"));
}

// Each of these contents is refused as a store file, so the store opens empty. The file is left
// untouched until the store is first written, and then it is moved aside under the fixed-clock
// suffix.
TEST_F(StoreServiceTest, UnreadableFileIsSetAsideAtTheFirstWrite) {
    const std::string contents[] = {
        "[1, 2]", "{\"a\": 1} trailing", "\xEF\xBB\xBF{\"a\": 1}", "{\"a\": \"\xFF\xFE\"}",
        std::string(100000, '['),
    };
    const fs::path aside = data("tasks.json.corrupt-20261216T040506Z");
    for (const auto& bytes : contents) {
        // Each case gets a fresh folder and service. The resources.clear at the end closes the
        // store, so the next load reads the file again.
        fs::remove_all(*dirs.data);
        write_file(data("tasks.json"), bytes);
        make_service(waits.factory());
        const auto rid = load("tasks.json");
        EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
        EXPECT_EQ(read_file(data("tasks.json")), bytes) << "untouched until the store is written";
        ok("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
        waits.advance(kSaveDelay);
        settle(rid);
        EXPECT_EQ(read_file(aside), bytes);
        EXPECT_EQ(read_file(data("tasks.json")), "{\n  \"k\": 1\n}");
        resources.clear();
    }
    // A second unreadable file in the same second does not replace the first one set aside.
    write_file(data("tasks.json"), "[]");
    make_service(waits.factory());
    const auto rid = load("tasks.json");
    // Exit writes every open store, even an unchanged one. That write sets this file aside as
    // "-2", because the first name is taken, and writes the empty store as "{}".
    service->on_event({RunEvent::Kind::Exit, {}});
    EXPECT_EQ(read_file(data("tasks.json.corrupt-20261216T040506Z-2")), "[]");
    EXPECT_EQ(read_file(data("tasks.json")), "{}");
    (void)rid;
}

// Loading does not create the data folder; the first write creates it, nested folders included.
TEST_F(StoreServiceTest, MissingFileIsNotSetAsideAndTheDirectoryIsMadeAtTheFirstWrite) {
    const auto rid = load("nested/tasks.json");
    EXPECT_FALSE(fs::exists(*dirs.data));
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", "v"}});
    waits.advance(kSaveDelay);
    settle(rid);
    EXPECT_EQ(read_file(data("nested/tasks.json")), "{\n  \"k\": \"v\"\n}");
    // The file and the lock that two processes on one folder share; no temporary file is left.
    EXPECT_EQ(store_test::names_in(data("nested")),
              (std::vector<std::string>{".tasks.json.lock", "tasks.json"}));
}

TEST_F(StoreServiceTest, SetDeleteAndChangeEvents) {
    const auto rid = load("tasks.json");
    EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "a"}, {"value", {{"done", false}}}}), nullptr);
    EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "b"}, {"value", nullptr}}), nullptr);
    EXPECT_EQ(ok("set", {{"rid", rid}, {"key", "a"}, {"value", {{"done", true}}}}), nullptr);
    EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "b"}}), true);
    EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "b"}}), false);
    EXPECT_EQ(ok("has", {{"rid", rid}, {"key", "a"}}), true);
    EXPECT_EQ(ok("keys", {{"rid", rid}}), json::array({"a"}));
    EXPECT_EQ(ok("values", {{"rid", rid}}), json::parse(R"([{"done": true}])"));

    const std::string path = data("tasks.json").string();
    auto event = [&](const char* key, json value, bool exists) {
        return json{{"event", "store://change"},
                    {"payload", {{"path", path}, {"resourceId", rid}, {"key", key}, {"value", value}, {"exists", exists}}}};
    };
    EXPECT_EQ(sink.events(), (std::vector<json>{event("a", {{"done", false}}, true), event("b", nullptr, true),
                                                event("a", {{"done", true}}, true), event("b", nullptr, false)}));
}

// A delete that finds nothing emits nothing and starts no save, so even a 10 s advance writes
// nothing.
TEST_F(StoreServiceTest, DeleteOfAnAbsentKeyChangesNothing) {
    write_file(data("tasks.json"), R"({"a": 1})");
    const auto rid = load("tasks.json");
    EXPECT_EQ(ok("delete", {{"rid", rid}, {"key", "zz"}}), false);
    waits.advance(10s);
    settle(rid);
    EXPECT_TRUE(sink.events().empty());
    EXPECT_EQ(writer->count(), 0);
}

// Sets come 50 ms apart, so each restarts the 100 ms wait before it ends. The last set is at 450
// ms, so 549 ms writes nothing and 550 ms writes the final value once.
TEST_F(StoreServiceTest, BurstOfChangesIsWrittenOnceAfterItsLastChange) {
    const auto rid = load("tasks.json");
    for (int i = 0; i < 10; ++i) {
        ok("set", {{"rid", rid}, {"key", "t"}, {"value", std::string(i + 1, 'x')}});
        waits.advance(50ms);
        settle(rid);
        EXPECT_EQ(writer->count(), 0) << "written during the burst, after change " << i;
    }
    waits.advance(49ms);
    settle(rid);
    EXPECT_EQ(writer->count(), 0);
    waits.advance(1ms);
    settle(rid);
    EXPECT_EQ(writer->count(), 1);
    EXPECT_EQ(read_file(data("tasks.json")), "{\n  \"t\": \"xxxxxxxxxx\"\n}");
    waits.advance(10s);
    settle(rid);
    EXPECT_EQ(writer->count(), 1);
}

// Worked trace: "k0" is set in rounds where round % 3 == 0, last 99, and "k2" last in 98. "k1" is
// deleted and then set again, so it moves to the end. "k" is removed by round 99's delete, which
// runs because 99 is odd.
TEST_F(StoreServiceTest, CommandsSentWithoutWaitingApplyInOrder) {
    const auto rid = load("tasks.json");
    std::vector<std::future<Reply>> replies;
    for (int round = 0; round < 100; ++round) {
        replies.push_back(send("set", {{"rid", rid}, {"key", "k"}, {"value", round}}));
        replies.push_back(send("set", {{"rid", rid}, {"key", "k" + std::to_string(round % 3)}, {"value", round}}));
        if (round % 2) replies.push_back(send("delete", {{"rid", rid}, {"key", "k"}}));
    }
    replies.push_back(send("delete", {{"rid", rid}, {"key", "k1"}}));
    replies.push_back(send("set", {{"rid", rid}, {"key", "k1"}, {"value", "last"}}));
    for (auto& r : replies) EXPECT_TRUE(r.get().ok);
    // Round 99 deleted "k"; "k0" and "k2" hold the last rounds that named them.
    EXPECT_EQ(ok("entries", {{"rid", rid}}), json::parse(R"([["k0", 99], ["k2", 98], ["k1", "last"]])"));
}

TEST_F(StoreServiceTest, ExitWritesEveryOpenedStoreChangedOrNot) {
    write_file(data("settings.json"), "{\"darkColorScheme\":   true}");
    const auto settings = load("settings.json");
    const auto tasks = load("tasks.json");
    ok("set", {{"rid", tasks}, {"key", "t"}, {"value", {{"uuid", "t"}}}});
    // Ready writes nothing; only Exit does, and it writes both stores. That reformats
    // settings.json even though nothing in it changed.
    service->on_event({RunEvent::Kind::Ready, {}});
    EXPECT_EQ(writer->count(), 0);
    service->on_event({RunEvent::Kind::Exit, {}});
    EXPECT_EQ(writer->count(), 2);
    EXPECT_EQ(read_file(data("settings.json")), "{\n  \"darkColorScheme\": true\n}");
    EXPECT_EQ(read_file(data("tasks.json")), "{\n  \"t\": {\n    \"uuid\": \"t\"\n  }\n}");
    // The wait that was running has nothing left to write.
    waits.advance(kSaveDelay);
    settle(tasks);
    settle(settings);
    EXPECT_EQ(writer->count(), 2);
}

// Closing an unchanged store writes nothing. clear writes the pending store on its strand, outside
// any command, so the test waits on the writer. After that, the closed id is refused with an
// error.
TEST_F(StoreServiceTest, CloseWritesOnlyAPendingSave) {
    write_file(data("quiet.json"), "{\"a\":1}");
    const auto quiet = load("quiet.json");
    const auto busy = load("busy.json");
    ok("set", {{"rid", busy}, {"key", "k"}, {"value", true}});
    EXPECT_TRUE(resources.close(quiet));
    EXPECT_EQ(writer->count(), 0);
    EXPECT_EQ(read_file(data("quiet.json")), "{\"a\":1}");
    resources.clear();  // the program's end
    wait_for_writes(1);
    EXPECT_EQ(read_file(data("busy.json")), "{\n  \"k\": true\n}");

    Reply r = call("get", {{"rid", busy}, {"key", "k"}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "no open store has the resource id " + std::to_string(busy));
    // Opened again, the store comes from the file; the end writes it once and the closed ones not.
    const auto again = load("busy.json");
    EXPECT_EQ(ok("get", {{"rid", again}, {"key", "k"}}), json::parse("[true, true]"));
    // Only the reopened store is open, so Exit adds exactly one write.
    service->on_event({RunEvent::Kind::Exit, {}});
    EXPECT_EQ(writer->count(), 2);
}

// The clean-up before an installer starts: a failed start leaves the stores serving.
TEST_F(StoreServiceTest, SavePendingWritesAndTheStoresStayOpen) {
    write_file(data("quiet.json"), "{\"a\":1}");
    const auto quiet = load("quiet.json");
    const auto busy = load("busy.json");
    ok("set", {{"rid", busy}, {"key", "k"}, {"value", true}});
    resources.save_pending();
    EXPECT_EQ(writer->count(), 1);
    EXPECT_EQ(read_file(data("busy.json")), "{\n  \"k\": true\n}");
    EXPECT_EQ(read_file(data("quiet.json")), "{\"a\":1}");
    // The wait that was running has nothing left to write.
    waits.advance(kSaveDelay);
    settle(busy);
    EXPECT_EQ(writer->count(), 1);

    ok("set", {{"rid", busy}, {"key", "k"}, {"value", false}});
    EXPECT_EQ(ok("save", {{"rid", busy}}), nullptr);
    EXPECT_EQ(read_file(data("busy.json")), "{\n  \"k\": false\n}");
    EXPECT_EQ(ok("get", {{"rid", quiet}, {"key", "a"}}), json::parse("[1, true]"));
}

// The failed write leaves the old file as it was. The store keeps its whole memory, so the next
// write after a later change carries the earlier change too.
TEST_F(StoreServiceTest, FailedWriteKeepsTheOldFileAndIsRetried) {
    write_file(data("tasks.json"), "{\n  \"old\": 1\n}");
    const auto rid = load("tasks.json");
    writer->fail(1);
    ok("set", {{"rid", rid}, {"key", "new"}, {"value", 2}});
    waits.advance(kSaveDelay);
    settle(rid);
    EXPECT_EQ(writer->count(), 1);
    EXPECT_EQ(read_file(data("tasks.json")), "{\n  \"old\": 1\n}");
    // The next change writes everything; so would a close or the end.
    ok("set", {{"rid", rid}, {"key", "newer"}, {"value", 3}});
    waits.advance(kSaveDelay);
    settle(rid);
    EXPECT_EQ(read_file(data("tasks.json")), "{\n  \"old\": 1,\n  \"new\": 2,\n  \"newer\": 3\n}");

    writer->fail(1);
    ok("set", {{"rid", rid}, {"key", "old"}, {"value", 0}});
    waits.advance(kSaveDelay);
    settle(rid);
    const int failed = writer->count();
    // Closing everything retries the change whose write just failed.
    resources.clear();
    wait_for_writes(failed + 1);
    EXPECT_EQ(read_file(data("tasks.json")), "{\n  \"old\": 0,\n  \"new\": 2,\n  \"newer\": 3\n}");
}

// clear emits one event per removed key, two here, and reload reads the file back. A writer
// failure reaches the caller as the "disk full" error text, and reloading a file holding "[]"
// fails.
TEST_F(StoreServiceTest, OtherStoreCommands) {
    write_file(data("s.json"), R"({"a": 1, "b": 2})");
    const auto rid = load("s.json");
    EXPECT_EQ(ok("length", {{"rid", rid}}), 2);
    EXPECT_EQ(ok("clear", {{"rid", rid}}), nullptr);
    EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
    EXPECT_EQ(sink.events().size(), 2u);
    EXPECT_EQ(ok("reload", {{"rid", rid}}), nullptr);  // the file still holds both
    EXPECT_EQ(ok("keys", {{"rid", rid}}), json::parse(R"(["a", "b"])"));
    ok("set", {{"rid", rid}, {"key", "c"}, {"value", 3}});
    EXPECT_EQ(ok("save", {{"rid", rid}}), nullptr);
    EXPECT_EQ(read_file(data("s.json")), "{\n  \"a\": 1,\n  \"b\": 2,\n  \"c\": 3\n}");
    ok("reset", {{"rid", rid}});
    writer->fail(1);
    EXPECT_EQ(call("save", {{"rid", rid}}).value, "disk full");
    write_file(data("s.json"), "[]");
    EXPECT_FALSE(call("reload", {{"rid", rid}}).ok);
    EXPECT_EQ(ok("length", {{"rid", rid}}), 0);
}

// The loop wraps the empty array kMaxStoreDepth - 1 times. deep is refused as too deep, while
// deep[0], one array level shallower, is accepted and reads back as Loaded after Exit writes it.
TEST_F(StoreServiceTest, ArgumentErrors) {
    const auto rid = load("tasks.json");
    json deep = json::array();
    for (std::size_t i = 1; i < kMaxStoreDepth; ++i) deep = json::array({deep});
    struct Case {
        std::string command;
        json args;
        std::string error;
    } cases[] = {
        {"set", {{"rid", rid}, {"value", 1}}, "invalid args `key` for command `set`: missing required key key"},
        {"set", {{"rid", rid}, {"key", 1}, {"value", 1}},
         "invalid args `key` for command `set`: expected a string, found number"},
        {"set", {{"rid", rid}, {"key", "k"}}, "invalid args `value` for command `set`: missing required key value"},
        {"set", {{"rid", rid}, {"key", "k"}, {"value", deep}},
         "invalid args `value` for command `set`: nested deeper than 511 levels"},
        {"get", {{"key", "k"}}, "invalid args `rid` for command `get`: missing required key rid"},
        {"get", {{"rid", "1"}, {"key", "k"}}, "invalid args `rid` for command `get`: expected a resource id, found string"},
        {"get", {{"rid", -1}, {"key", "k"}}, "invalid args `rid` for command `get`: expected a resource id, found number"},
        {"entries", {{"rid", 0}}, "no open store has the resource id 0"},
        {"entries", json::array({rid}), "invalid args for command `entries`: expected an object of named arguments"},
    };
    for (const auto& c : cases) {
        Reply r = call(c.command, c.args);
        EXPECT_FALSE(r.ok) << c.command << " " << c.args.dump().substr(0, 80);
        EXPECT_EQ(r.value, c.error);
    }
    // One level less fits, and reads back after a restart.
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", deep[0]}});
    service->on_event({RunEvent::Kind::Exit, {}});
    auto back = read_store_file(data("tasks.json"));
    EXPECT_EQ(back.state, StoreFileState::Loaded);

    InvokeRequest request;
    // handle returns false for "close", so that command is not taken by this service.
    EXPECT_FALSE(service->handle("close", request, Responder([](Answer) {}), {}));
}

TEST_F(StoreServiceTest, RealTimerWritesAfterTheWait) {
    // An empty factory makes the service use its own timer in place of the manual waits.
    make_service({});  // the service's own timer
    const auto rid = load("tasks.json");
    // The set starts its wait after this instant and a timer never ends early, so the write
    // comes 100 ms after it or later however loaded the machine; a shorter wait writes sooner.
    const auto before_set = std::chrono::steady_clock::now();
    ok("set", {{"rid", rid}, {"key", "k"}, {"value", 1}});
    // Polls for up to about 10 s until the first write happens, then settles so the count is
    // final.
    for (int i = 0; i < 1000 && writer->count() == 0; ++i) std::this_thread::sleep_for(10ms);
    settle(rid);
    EXPECT_EQ(writer->count(), 1);
    ASSERT_TRUE(writer->first_write());
    EXPECT_GE(*writer->first_write() - before_set, 100ms);
    EXPECT_EQ(read_file(data("tasks.json")), "{\n  \"k\": 1\n}");
}

}  // namespace
}  // namespace shell::store
