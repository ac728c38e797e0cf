// Two planners on one data folder: each is a store service of its own here, with its own files
// open, as two processes would have. Every save keeps what the other one saved meanwhile.
#include <gtest/gtest.h>

#include <future>

#include "shell/services/store/store_file_lock.h"
#include "shell/services/store/store_format.h"
#include "shell/services/store/store_service.h"
#include "tests/shell/services/store/store_files.h"

namespace shell::store {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using store_test::read_file;
using store_test::write_file;
using namespace std::chrono_literals;

class FolderDirs final : public platform::Dirs {
public:
    explicit FolderDirs(fs::path p) : path_(std::move(p)) {}
    std::optional<fs::path> resolve(platform::BaseDirectory) const override { return path_; }

private:
    fs::path path_;
};

class NoSink final : public PageSink {
public:
    void channel_message(std::uint32_t, const nlohmann::ordered_json&) override {}
    void emit_event(const std::string&, const json&) override {}
};

// Waits that never end: the tests write with "save" and the end of the run, when they choose.
class NeverEnds final : public SaveWait {
public:
    void restart(std::function<void()>) override {}
};

// One planner process: its service, its open stores, its end of run.
class Planner {
public:
    explicit Planner(const fs::path& data) : dirs_(data) {
        StoreServiceDeps deps{&dirs_, &runtime_, &resources_, &sink_,
                              [](Runtime::Strand) { return std::make_unique<NeverEnds>(); },
                              {},
                              [] { return std::chrono::sys_days{std::chrono::year{2026} / 3 / 4}; }};
        service_ = std::make_unique<StoreService>(std::move(deps));
    }
    ~Planner() { resources_.clear(); }

    std::future<std::pair<bool, json>> send(const std::string& command, json args) {
        auto promise = std::make_shared<std::promise<std::pair<bool, json>>>();
        auto future = promise->get_future();
        InvokeRequest request;
        request.body = std::move(args);
        service_->handle(command, request, Responder([promise](Answer a) {
                             promise->set_value({a.ok, json::parse(std::string(a.body.begin(), a.body.end()))});
                         }),
                         {});
        return future;
    }
    json ok(const std::string& command, json args) {
        auto [ok, value] = send(command, std::move(args)).get();
        EXPECT_TRUE(ok) << command << ": " << value.dump();
        return value;
    }
    json load(const std::string& name) {
        rid_ = ok("load", {{"path", name}});
        return rid_;
    }
    void set(const std::string& key, json value) { ok("set", {{"rid", rid_}, {"key", key}, {"value", value}}); }
    json erase(const std::string& key) { return ok("delete", {{"rid", rid_}, {"key", key}}); }
    void save() { ok("save", {{"rid", rid_}}); }
    json entries() { return ok("entries", {{"rid", rid_}}); }
    const json& rid() const { return rid_; }
    void end_of_run() { service_->on_event({RunEvent::Kind::Exit, {}}); }

private:
    FolderDirs dirs_;
    Runtime runtime_{2};
    ResourceTable resources_;
    NoSink sink_;
    std::unique_ptr<StoreService> service_;
    json rid_;
};

class StoreSharingTest : public ::testing::Test {
protected:
    fs::path data(const std::string& name) const { return tmp.path() / "app" / name; }
    // The file's members, in any order.
    json members(const std::string& name) const { return json::parse(read_file(data(name))); }

    store_test::TempDir tmp;
};

// The e2e flow at the service level: a task added in each planner, one of the first's deleted
// in the second, both ended in either order.
TEST_F(StoreSharingTest, EveryAddedTaskSurvivesAndADeletedOneStaysDeleted) {
    for (bool first_ends_first : {true, false}) {
        SCOPED_TRACE(first_ends_first ? "first ends first" : "second ends first");
        fs::remove_all(tmp.path() / "app");
        Planner first(tmp.path() / "app"), second(tmp.path() / "app");
        first.load("tasks.json");
        second.load("tasks.json");
        first.set("a1", {{"content", "first's"}});
        first.set("a2", {{"content", "first's, deleted in the second"}});
        first.save();
        second.set("b1", {{"content", "second's"}});
        second.save();
        EXPECT_EQ(members("tasks.json"), json::parse(R"({"a1": {"content": "first's"},
            "a2": {"content": "first's, deleted in the second"}, "b1": {"content": "second's"}})"));
        // The second planner's memory holds the first one's tasks since its save took them in.
        EXPECT_EQ(second.entries().size(), 3u);
        EXPECT_EQ(second.erase("a2"), true);
        second.save();
        first.set("a1", {{"content", "first's, edited"}});

        const json expected = json::parse(R"({"a1": {"content": "first's, edited"},
            "b1": {"content": "second's"}})");
        if (first_ends_first) {
            first.end_of_run();
            second.end_of_run();
        } else {
            second.end_of_run();
            first.end_of_run();
        }
        EXPECT_EQ(members("tasks.json"), expected);
    }
}

TEST_F(StoreSharingTest, WhatEachSaveTakesIn) {
    struct Case {
        const char* what;
        std::string other_wrote;  // the file as the other process left it after this one's load
        std::function<void(Planner&)> changes;
        std::string file;  // afterwards
        std::vector<std::string> set_aside = {};
    } const cases[] = {
        {"the other's new keys and changed values stay; this one's sets win",
         R"({"x": 1, "k": "other's", "z": [1]})", [](Planner& p) { p.set("k", "mine"); },
         R"({"x": 1, "k": "mine", "z": [1]})"},
        {"a key the other deleted stays deleted unless this one set it",
         R"({"y": 2})", [](Planner& p) { p.set("n", 0); }, R"({"y": 2, "n": 0})"},
        {"this one's delete of a key the other changed",
         R"({"x": 10, "y": 20})", [](Planner& p) { p.erase("x"); }, R"({"y": 20})"},
        {"a file the other removed: this one's memory is written",
         "", [](Planner& p) { p.set("n", 0); }, R"({"x": 1, "y": 2, "n": 0})"},
        {"unreadable at that moment: set aside, this one's memory written",
         "{broken", [](Planner& p) { p.set("n", 0); }, R"({"x": 1, "y": 2, "n": 0})",
         {"tasks.json.corrupt-20260304T000000Z"}},
        {"no change of its own: the other's file is written again as it is",
         R"({"q": true})", [](Planner&) {}, R"({"q": true})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp.path() / "app");
        write_file(data("tasks.json"), R"({"x": 1, "y": 2})");
        Planner planner(tmp.path() / "app");
        planner.load("tasks.json");
        // Written the way another planner writes: a new file renamed over the old one.
        if (c.other_wrote.empty()) {
            fs::remove(data("tasks.json"));
        } else {
            write_file(data("other.tmp"), c.other_wrote);
            fs::rename(data("other.tmp"), data("tasks.json"));
        }
        c.changes(planner);
        planner.end_of_run();
        EXPECT_EQ(members("tasks.json"), json::parse(c.file));
        for (const auto& name : c.set_aside) EXPECT_EQ(read_file(data(name)), c.other_wrote);
        // Once taken in, the file is this process's own again: another write changes nothing.
        const std::string text = read_file(data("tasks.json"));
        planner.save();
        EXPECT_EQ(read_file(data("tasks.json")), text);
    }
}

TEST_F(StoreSharingTest, AloneOnTheFolderASaveWritesItsMemoryAsItIs) {
    Planner planner(tmp.path() / "app");
    planner.load("tasks.json");
    planner.set("b", 2);
    planner.set("a", {{"z", 1}, {"y", [] { return json::array({true, nullptr}); }()}});
    planner.save();
    StoreEntries expected;
    expected.set("b", 2);
    expected.set("a", json{{"z", 1}, {"y", json::array({true, nullptr})}});
    EXPECT_EQ(read_file(data("tasks.json")), format_store_file(expected));
    // A change in place that keeps the inode is seen too (size and times differ).
    write_file(data("tasks.json"), R"({"c": 3})");
    planner.save();
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"c": 3})"));
}

TEST_F(StoreSharingTest, ASaveWaitsWhileAnotherProcessHoldsTheLock) {
    Planner planner(tmp.path() / "app");
    planner.load("tasks.json");
    planner.set("k", "v");
    StoreFileLock other(data("tasks.json"));
    std::future<std::pair<bool, json>> saved;
    {
        auto held = other.hold(/*create_folder=*/true);
        ASSERT_TRUE(held.locked());
        saved = planner.send("save", {{"rid", planner.rid()}});
        EXPECT_EQ(saved.wait_for(300ms), std::future_status::timeout) << "saved through the lock";
        EXPECT_FALSE(fs::exists(data("tasks.json")));
    }
    ASSERT_EQ(saved.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(saved.get().first);
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"k": "v"})"));

    // A holder that never lets go delays a save by the patience only.
    StoreFileLock patient(data("tasks.json"), 20ms);
    auto held = other.hold(true);
    ASSERT_TRUE(held.locked());
    EXPECT_FALSE(patient.hold(true).locked());
}

}  // namespace
}  // namespace shell::store
