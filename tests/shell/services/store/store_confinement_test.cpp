// What a store name may reach on disk: links inside the data directory are followed, links out
// of it are refused, only a regular file is a store file, and only a regular file is set aside.
// Saves run while every worker of the runtime is held by other work.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <map>
#include <thread>

#include "shell/services/store/set_aside.h"
#include "shell/services/store/store_service.h"
#include "tests/shell/runtime/held_workers.h"
#include "tests/shell/services/store/store_files.h"

namespace shell::store {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using store_test::read_file;
using store_test::write_file;
using namespace std::chrono_literals;

class StoreConfinementTest : public ::testing::Test {
  protected:
    StoreConfinementTest() {
        StoreServiceDeps deps;
        deps.dirs = &dirs;
        deps.runtime = &runtime;
        deps.resources = &resources;
        deps.now = [] { return std::chrono::sys_days{std::chrono::year{2026} / 12 / 16}; };
        service = std::make_unique<StoreService>(std::move(deps));
    }

    testing_support::Reply call(const std::string& command, json args) {
        return testing_support::call(*service, command, std::move(args));
    }

    store_test::TempDir tmp;
    testing_support::FakeDirs dirs{tmp.path()};
    fs::path data = tmp.path() / "dir14";
    fs::path outside = tmp.path() / "outside";
    Runtime runtime{2};
    ResourceTable resources;
    std::unique_ptr<StoreService> service;
};

TEST_F(StoreConfinementTest, LinksMayNotLeadOutOfTheDataDirectory) {
    write_file(data / "tasks.json", R"({"t": 1})");
    write_file(outside / "secret.json", R"({"secret": true})");
    fs::create_directories(data / "attachments/u");
    fs::create_directories(data / "folder.json");
    fs::create_symlink("tasks.json", data / "inside.json");
    fs::create_symlink(data / "tasks.json", data / "absolute-inside.json");
    fs::create_symlink(outside / "secret.json", data / "out.json");
    fs::create_directory_symlink(outside, data / "out");
    fs::create_directory_symlink("..", data / "up");
    fs::create_symlink(outside / "new.json", data / "dangling.json");
    fs::create_symlink("loop.json", data / "loop.json");
    ASSERT_EQ(::mkfifo((data / "pipe.json").c_str(), 0600), 0);

    const std::string leads_out = "store path leads outside the app data directory: ";
    const std::string no_file = "store path does not name a regular file: ";
    struct Case {
        std::string name;
        std::string error;  // empty: loads
    } const cases[] = {
        {"tasks.json", ""},
        {"inside.json", ""},
        {"absolute-inside.json", ""},
        {"dangling.json", ""},  // the link itself is the store's file: a save replaces it
        {"attachments/new.json", ""},
        {"out.json", leads_out + "out.json"},
        {"out/secret.json", leads_out + "out/secret.json"},
        {"out/new/deeper.json", leads_out + "out/new/deeper.json"},
        {"up/outside/secret.json", leads_out + "up/outside/secret.json"},
        {"up/dir14/tasks.json", ""},
        {"attachments", no_file + "attachments"},
        {"attachments/u/", "store path does not name a file: attachments/u/"},
        {"folder.json", no_file + "folder.json"},
        {"pipe.json", no_file + "pipe.json"},
        {"loop.json", no_file + "loop.json"},
        {std::string("tasks.json\0.x", 13), "store path must not contain a NUL character"},
    };
    std::map<std::string, json> rids;
    for (const auto& c : cases) {
        for (const char* command : {"load", "get_store"}) {
            testing_support::Reply r = call(command, {{"path", c.name}});
            EXPECT_EQ(r.ok, c.error.empty()) << command << " " << c.name << ": " << r.value;
            if (!c.error.empty()) {
                EXPECT_EQ(r.value, c.error) << command;
            } else if (std::string(command) == "load") {
                rids[c.name] = r.value;
            }
        }
    }
    // The names that lead to tasks.json open that one store.
    EXPECT_EQ(rids["inside.json"], rids["tasks.json"]);
    EXPECT_EQ(rids["absolute-inside.json"], rids["tasks.json"]);
    EXPECT_EQ(rids["up/dir14/tasks.json"], rids["tasks.json"]);
    EXPECT_EQ(call("get", {{"rid", rids["inside.json"]}, {"key", "t"}}).value,
              json::parse("[1, true]"));

    for (const char* name : {"tasks.json", "dangling.json", "attachments/new.json"}) {
        ASSERT_TRUE(call("set", {{"rid", rids[name]}, {"key", "k"}, {"value", name}}).ok);
        ASSERT_TRUE(call("save", {{"rid", rids[name]}}).ok) << name;
    }
    EXPECT_EQ(read_file(outside / "secret.json"), R"({"secret": true})");
    EXPECT_FALSE(fs::exists(outside / "new.json"));
    EXPECT_EQ(std::distance(fs::directory_iterator(outside), fs::directory_iterator()), 1);
    EXPECT_TRUE(fs::is_symlink(data / "inside.json"));
    EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(data / "dangling.json")));
    EXPECT_TRUE(fs::is_fifo(data / "pipe.json"));
}

TEST(StoreSetAside, OnlyARegularFileIsMovedAside) {
    store_test::TempDir tmp;
    const auto when = std::chrono::sys_days{std::chrono::year{2026} / 1 / 2};
    const fs::path file = tmp.path() / "file.json", folder = tmp.path() / "folder.json",
                   link = tmp.path() / "link.json", pipe = tmp.path() / "pipe.json";
    write_file(file, "[]");
    fs::create_directories(folder / "inside");
    fs::create_symlink(file, link);
    ASSERT_EQ(::mkfifo(pipe.c_str(), 0600), 0);
    for (const auto& p : {folder, link, pipe}) {
        auto r = set_aside(p, when);
        ASSERT_FALSE(r) << p;
        EXPECT_EQ(r.error(), "cannot set aside " + p.string() + ": not a regular file");
        EXPECT_TRUE(fs::exists(fs::symlink_status(p))) << p;
        EXPECT_FALSE(fs::exists(fs::symlink_status(set_aside_name(p, when)))) << p;
    }
    EXPECT_TRUE(set_aside(file, when));
    EXPECT_EQ(read_file(set_aside_name(file, when)), "[]");
    EXPECT_TRUE(set_aside(tmp.path() / "gone.json", when)) << "nothing there is nothing to keep";
}

// The file was unreadable at the load and is a folder by the time of the save: the save refuses
// it as the load would, and the folder stays as it is.
TEST_F(StoreConfinementTest, AFolderInTheStoresPlaceIsNeitherMovedNorWrittenOver) {
    write_file(data / "tasks.json", "[1, 2]");
    const json rid = call("load", {{"path", "tasks.json"}}).value;
    fs::remove(data / "tasks.json");
    fs::create_directories(data / "tasks.json/inner");
    ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "k"}, {"value", 1}}).ok);
    testing_support::Reply r = call("save", {{"rid", rid}});
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.value, "store path does not name a regular file: tasks.json");
    EXPECT_TRUE(fs::is_directory(data / "tasks.json/inner"));
    EXPECT_EQ(store_test::names_in(data), (std::vector<std::string>{"tasks.json"}));
}

// Between the load and a save, the store file or a folder on its way is swapped for a link out of
// the data directory, or for something that is no file: the save refuses it with the load's
// words and reads or writes nothing through it; the swap undone, the save writes the memory.
TEST_F(StoreConfinementTest, EverySaveChecksTheFileAsTheLoadDoes) {
    const std::string leads_out = "store path leads outside the app data directory: ";
    const std::string no_file = "store path does not name a regular file: ";
    auto aside = [](const fs::path& p) { fs::rename(p, p.string() + ".real"); };
    auto back = [](const fs::path& p) {
        fs::remove(p);
        fs::rename(p.string() + ".real", p);
    };
    struct Case {
        std::string name;
        fs::path swapped;  // the file or folder put aside for the swap
        std::function<void()> swap;
        std::string error;
    } const cases[] = {
        {"tasks.json", data / "tasks.json",
         [&] { fs::create_symlink(outside / "secret.json", data / "tasks.json"); },
         leads_out + "tasks.json"},
        {"sub/x.json", data / "sub", [&] { fs::create_directory_symlink(outside, data / "sub"); },
         leads_out + "sub/x.json"},
        {"tasks.json", data / "tasks.json",
         [&] { ASSERT_EQ(::mkfifo((data / "tasks.json").c_str(), 0600), 0); },
         no_file + "tasks.json"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        fs::remove_all(data);
        fs::remove_all(outside);
        write_file(data / "tasks.json", R"({"t": 1})");
        write_file(data / "sub/x.json", R"({"t": 1})");
        write_file(outside / "secret.json", R"({"secret": true})");
        const json rid = call("load", {{"path", c.name}}).value;
        ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "k"}, {"value", 2}}).ok);

        aside(c.swapped);
        c.swap();
        testing_support::Reply r = call("save", {{"rid", rid}});
        EXPECT_FALSE(r.ok);
        EXPECT_EQ(r.value, c.error);
        EXPECT_EQ(call("keys", {{"rid", rid}}).value, json::parse(R"(["t", "k"])"));
        EXPECT_EQ(store_test::names_in(outside), std::vector<std::string>{"secret.json"});
        EXPECT_EQ(read_file(outside / "secret.json"), R"({"secret": true})");

        back(c.swapped);
        ASSERT_TRUE(call("save", {{"rid", rid}}).ok);
        EXPECT_EQ(json::parse(read_file(data / c.name)), json::parse(R"({"t": 1, "k": 2})"));
        resources.clear();
    }
}

// Every worker is held, as by writes into pipes that nobody reads: the store still takes its
// commands and writes its file once its wait ends.
TEST_F(StoreConfinementTest, SavesDoNotWaitBehindHeldWorkers) {
    testing_support::HeldWorkers held(runtime, 2);

    const json rid = call("load", {{"path", "tasks.json"}}).value;
    ASSERT_TRUE(call("set", {{"rid", rid}, {"key", "edit"}, {"value", "kept"}}).ok);
    for (int i = 0; i < 3000 && !fs::exists(data / "tasks.json"); ++i)
        std::this_thread::sleep_for(10ms);
    EXPECT_EQ(read_file(data / "tasks.json"), "{\n  \"edit\": \"kept\"\n}");
}

}  // namespace
}  // namespace shell::store
