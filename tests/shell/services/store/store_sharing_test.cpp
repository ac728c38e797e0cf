// Two planners on one data folder: each is a store service of its own here, with its own files
// open, as two processes would have. Every save keeps what the other one saved meanwhile.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cstring>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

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

// Another process's hold on a store file's lock: the lock file that its name leads to now (made
// when missing), locked until release() or the end of the scope.
class OtherHolder {
  public:
    explicit OtherHolder(const fs::path& store_file) {
        fs::create_directories(store_file.parent_path());
        fd_ = platform::Fd(::open(StoreFileLock::lock_path(store_file).c_str(),
                                  O_RDONLY | O_CREAT | O_CLOEXEC, 0666));
        EXPECT_GE(fd_.get(), 0) << std::strerror(errno);
        EXPECT_EQ(::flock(fd_.get(), LOCK_EX), 0) << std::strerror(errno);
    }
    void release() { fd_ = platform::Fd(); }

  private:
    platform::Fd fd_;
};

// Whether anyone holds the lock on the file that the lock's name leads to at this moment.
bool lock_held(const fs::path& store_file) {
    platform::Fd fd(::open(StoreFileLock::lock_path(store_file).c_str(),
                           O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC));
    struct stat st {};
    if (!fd || ::fstat(fd.get(), &st) != 0 || !S_ISREG(st.st_mode)) return false;
    return ::flock(fd.get(), LOCK_EX | LOCK_NB) != 0;  // closing lets go of a lock taken here
}

// The real writer, which first notes a write that nobody's lock keeps others from at that
// moment; `meanwhile` runs once, between that look and the write, as another process might.
class LockCheckingWriter final : public StoreFileWriter {
  public:
    std::expected<void, std::string> write_in(int dir, const std::string& name,
                                              const fs::path& file, std::string_view content,
                                              const std::function<bool()>& may_replace) override {
        if (!lock_held(file)) ++unlocked;
        if (auto hook = std::exchange(meanwhile, {})) hook();
        return real_.write_in(dir, name, file, content, may_replace);
    }
    std::atomic<int> unlocked{0};
    std::function<void()> meanwhile;  // set before the planners run

  private:
    AtomicFileWriter real_;
};

struct PlannerOptions {
    std::chrono::milliseconds lock_patience = kLockPatience;
    std::chrono::milliseconds end_patience = kEndPatience;
    bool real_timer = false;  // the service's own 100 ms wait instead of none
};

// One planner process: its service, its open stores, its end of run.
class Planner {
public:
  explicit Planner(const fs::path& data, PlannerOptions options = {}) : dirs_(data) {
      StoreServiceDeps deps;
      deps.dirs = &dirs_;
      deps.runtime = &runtime_;
      deps.resources = &resources_;
      deps.page = &sink_;
      if (!options.real_timer)
          deps.save_wait = [](Runtime::Strand) { return std::make_unique<NeverEnds>(); };
      deps.writer = writer;
      deps.now = [] { return std::chrono::sys_days{std::chrono::year{2026} / 3 / 4}; };
      deps.lock_patience = options.lock_patience;
      deps.end_patience = options.end_patience;
      deps.report = [this](const std::string& line) {
          std::lock_guard lock(mutex_);
          reports_.push_back(line);
      };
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
    std::future<std::pair<bool, json>> send_save() { return send("save", {{"rid", rid_}}); }
    json entries() { return ok("entries", {{"rid", rid_}}); }
    const json& rid() const { return rid_; }
    void end_of_run() { service_->on_event({RunEvent::Kind::Exit, {}}); }
    void before_installer() { service_->write_pending(); }
    std::vector<std::string> reports() {
        std::lock_guard lock(mutex_);
        return reports_;
    }

    const std::shared_ptr<LockCheckingWriter> writer = std::make_shared<LockCheckingWriter>();

  private:
    FolderDirs dirs_;
    Runtime runtime_{2};
    ResourceTable resources_;
    NoSink sink_;
    std::unique_ptr<StoreService> service_;
    json rid_;
    std::mutex mutex_;
    std::vector<std::string> reports_;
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
    // A change in place that keeps the inode is seen too.
    write_file(data("tasks.json"), R"({"c": 3})");
    planner.save();
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"c": 3})"));
}

// Another planner's save of the same length within the same second, renamed over the file or
// written in place, is taken in all the same.
TEST_F(StoreSharingTest, AnotherSaveOfTheSameLengthInTheSameSecondIsTakenIn) {
    for (bool in_place : {false, true}) {
        SCOPED_TRACE(in_place ? "written in place" : "renamed over the file");
        fs::remove_all(tmp.path() / "app");
        write_file(data("tasks.json"), R"({"x": 1, "y": 2})");
        struct stat loaded {};
        ASSERT_EQ(::stat(data("tasks.json").c_str(), &loaded), 0);
        Planner planner(tmp.path() / "app");
        planner.load("tasks.json");

        const fs::path written = in_place ? data("tasks.json") : data("other.tmp");
        write_file(written, R"({"x": 3, "y": 2})");
        // The same whole second as the file that was loaded, whatever the clock says now.
        const timespec times[2] = {
            {0, UTIME_OMIT}, {loaded.st_mtim.tv_sec, (loaded.st_mtim.tv_nsec + 1) % 1000000000}};
        ASSERT_EQ(::utimensat(AT_FDCWD, written.c_str(), times, 0), 0);
        if (!in_place) fs::rename(written, data("tasks.json"));

        planner.set("n", 0);
        planner.save();
        EXPECT_EQ(members("tasks.json"), json::parse(R"({"x": 3, "y": 2, "n": 0})"));
    }
}

// The lock's name may lead to another file than the one a planner opened, or to something that
// is no lock file at all: every save still locks the file that the name leads to at that moment,
// and never writes while another process holds it.
TEST_F(StoreSharingTest, ASaveLocksTheFileThatTheLocksNameLeadsToNow) {
    const fs::path elsewhere = tmp.path() / "elsewhere";
    using Change = std::function<void(const fs::path& lock)>;
    struct Case {
        const char* what;
        Change before;   // before either planner starts
        Change between;  // after the first one's first save, before the second one starts
    } const cases[] = {
        {"the lock file deleted while the first one runs",
         {},
         [](const fs::path& lock) { fs::remove(lock); }},
        {"the lock file replaced while the first one runs",
         {},
         [](const fs::path& lock) {
             write_file(lock.string() + ".new", "");
             fs::rename(lock.string() + ".new", lock);
         }},
        {"a link to a file elsewhere in its place",
         [&](const fs::path& lock) { fs::create_symlink(elsewhere / "target", lock); },
         {}},
        {"a link to nothing in its place",
         [&](const fs::path& lock) { fs::create_symlink(elsewhere / "nothing", lock); },
         {}},
        {"a pipe in its place",
         [](const fs::path& lock) { ASSERT_EQ(::mkfifo(lock.c_str(), 0600), 0); },
         {}},
    };
    const fs::path lock = StoreFileLock::lock_path(data("tasks.json"));
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        fs::remove_all(tmp.path() / "app");
        fs::remove_all(elsewhere);
        write_file(elsewhere / "target", "not a lock");
        fs::create_directories(lock.parent_path());
        if (c.before) c.before(lock);

        Planner first(tmp.path() / "app"), second(tmp.path() / "app");
        first.load("tasks.json");
        first.set("first-0", 0);
        first.save();
        if (c.between) c.between(lock);
        second.load("tasks.json");
        {
            OtherHolder other(data("tasks.json"));
            first.set("first-1", 1);
            auto saved = first.send_save();
            EXPECT_EQ(saved.wait_for(200ms), std::future_status::timeout)
                << "saved while another process held the lock";
            other.release();
            EXPECT_TRUE(saved.get().first);
        }
        // Both at once, each with keys of its own.
        auto edit = [](Planner& p, const std::string& who) {
            for (int i = 2; i < 20; ++i) {
                p.set(who + "-" + std::to_string(i), i);
                p.save();
            }
        };
        std::thread a([&] { edit(first, "first"); }), b([&] { edit(second, "second"); });
        a.join();
        b.join();
        first.end_of_run();
        second.end_of_run();

        EXPECT_EQ(first.writer->unlocked + second.writer->unlocked, 0);
        const json file = members("tasks.json");
        EXPECT_EQ(file.size(), 20u + 18u);
        for (int i = 0; i < 20; ++i) EXPECT_TRUE(file.contains("first-" + std::to_string(i))) << i;
        for (int i = 2; i < 20; ++i) EXPECT_TRUE(file.contains("second-" + std::to_string(i))) << i;
        EXPECT_EQ(read_file(elsewhere / "target"), "not a lock");
        EXPECT_FALSE(fs::exists(elsewhere / "nothing"));
        EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(lock)));
    }
}

// A folder cannot be put aside in one step and may hold someone's files: it is left alone, and
// every save is refused while it stands there.
TEST_F(StoreSharingTest, ALockPathThatIsAFolderRefusesTheSaveAndTheEndKeepsTheChanges) {
    const fs::path lock = StoreFileLock::lock_path(data("tasks.json"));
    write_file(lock / "someone's", "kept");
    Planner planner(tmp.path() / "app");
    planner.load("tasks.json");
    planner.set("k", "v");
    const auto [saved, error] = planner.send_save().get();
    EXPECT_FALSE(saved);
    EXPECT_EQ(error, "cannot save " + data("tasks.json").string() + ": the lock " + lock.string() +
                         " is a folder");
    EXPECT_EQ(planner.ok("get", {{"rid", planner.rid()}, {"key", "k"}}),
              json::parse(R"(["v", true])"));

    planner.end_of_run();
    EXPECT_FALSE(fs::exists(data("tasks.json")));
    EXPECT_EQ(read_file(lock / "someone's"), "kept");
    const fs::path copy = data("tasks.json.unsaved-20260304T000000Z");
    EXPECT_EQ(read_file(copy), "{\n  \"k\": \"v\"\n}");
    EXPECT_EQ(planner.reports(),
              std::vector<std::string>{error.get<std::string>() + "; the unsaved changes are in " +
                                       copy.string()});
}

// Another process that keeps the lock past the wait, as one stopped in the middle of its save:
// the save is refused rather than written over what that process is about to put there, the
// change stays for the next save, and what the end of the run cannot write is kept beside.
TEST_F(StoreSharingTest, AHolderThatKeepsTheLockPastTheWait) {
    PlannerOptions options;
    options.lock_patience = 100ms;
    options.end_patience = 100ms;
    Planner planner(tmp.path() / "app", options);
    planner.load("tasks.json");
    const std::string held = "cannot save " + data("tasks.json").string() +
                             ": another process holds the lock " +
                             StoreFileLock::lock_path(data("tasks.json")).string();

    OtherHolder other(data("tasks.json"));
    planner.set("mine", 1);
    EXPECT_EQ(planner.send_save().get(), std::make_pair(false, json(held)));
    EXPECT_FALSE(fs::exists(data("tasks.json")));
    // The other one's save lands at last, and it lets go: the next save keeps both.
    write_file(data("other.tmp"), R"({"theirs": 2})");
    fs::rename(data("other.tmp"), data("tasks.json"));
    other.release();
    planner.save();
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"theirs": 2, "mine": 1})"));

    OtherHolder again(data("tasks.json"));
    planner.set("later", 3);
    planner.end_of_run();
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"theirs": 2, "mine": 1})"));
    const fs::path copy = data("tasks.json.unsaved-20260304T000000Z");
    EXPECT_EQ(json::parse(read_file(copy)), json::parse(R"({"theirs": 2, "mine": 1, "later": 3})"));
    EXPECT_EQ(planner.reports(),
              std::vector<std::string>{held + "; the unsaved changes are in " + copy.string()});
}

// The clean-up before an installer starts, while another process keeps every lock: each store
// with a change keeps it beside its file, the others need nothing, and all stay open.
TEST_F(StoreSharingTest, BeforeAnInstallerHeldLocksKeepThePendingChangesBeside) {
    PlannerOptions options;
    options.end_patience = 100ms;
    Planner planner(tmp.path() / "app", options);
    const json quiet = planner.load("settings.json");
    planner.load("subjects.json");
    planner.set("s", 1);
    planner.load("tasks.json");
    planner.set("t", 2);
    std::vector<std::unique_ptr<OtherHolder>> others;
    for (const char* name : {"settings.json", "subjects.json", "tasks.json"})
        others.push_back(std::make_unique<OtherHolder>(data(name)));

    planner.before_installer();
    EXPECT_EQ(store_test::names_in(tmp.path() / "app"),
              (std::vector<std::string>{".settings.json.lock", ".subjects.json.lock",
                                        ".tasks.json.lock", "subjects.json.unsaved-20260304T000000Z",
                                        "tasks.json.unsaved-20260304T000000Z"}));
    EXPECT_EQ(read_file(data("tasks.json.unsaved-20260304T000000Z")), "{\n  \"t\": 2\n}");
    EXPECT_EQ(planner.reports().size(), 2u);
    others.clear();
    planner.save();
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"t": 2})"));
    EXPECT_EQ(planner.ok("length", {{"rid", quiet}}), 0);
}

// The save that the wait asks for waits for the lock without holding up the store's commands,
// and writes once the other process lets go.
TEST_F(StoreSharingTest, WhileTheLockIsHeldTheStoreAnswersAndItsSaveFollowsTheRelease) {
    PlannerOptions options;
    options.real_timer = true;
    Planner planner(tmp.path() / "app", options);
    planner.load("tasks.json");
    OtherHolder other(data("tasks.json"));
    planner.set("k", 1);
    std::this_thread::sleep_for(kSaveDelay * 3);  // the wait has ended; its save tries the lock
    EXPECT_EQ(planner.ok("get", {{"rid", planner.rid()}, {"key", "k"}}), json::parse("[1, true]"));
    EXPECT_FALSE(fs::exists(data("tasks.json")));
    other.release();
    for (int i = 0; i < 3000 && !fs::exists(data("tasks.json")); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"k": 1})"));
    EXPECT_EQ(planner.writer->unlocked, 0);
}

// The lock file deleted and taken anew by another process while this one writes: the write
// stops before it replaces the file, and goes on under the new lock once that is let go.
TEST_F(StoreSharingTest, ALockLostDuringTheWriteIsTakenAgainBeforeTheFileIsReplaced) {
    Planner planner(tmp.path() / "app");
    planner.load("tasks.json");
    planner.set("mine", 1);
    std::optional<OtherHolder> other;
    std::promise<void> other_saved;
    planner.writer->meanwhile = [&] {
        fs::remove(StoreFileLock::lock_path(data("tasks.json")));
        other.emplace(data("tasks.json"));
        write_file(data("other.tmp"), R"({"theirs": 2})");
        fs::rename(data("other.tmp"), data("tasks.json"));
        other_saved.set_value();
    };
    auto saved = planner.send_save();
    other_saved.get_future().wait();
    EXPECT_EQ(saved.wait_for(200ms), std::future_status::timeout);
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"theirs": 2})"));
    other->release();
    EXPECT_TRUE(saved.get().first);
    EXPECT_EQ(members("tasks.json"), json::parse(R"({"theirs": 2, "mine": 1})"));
    EXPECT_EQ(planner.writer->unlocked, 0);
}

}  // namespace
}  // namespace shell::store
