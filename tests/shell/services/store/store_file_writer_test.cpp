#include "shell/services/store/store_file_writer.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <random>
#include <thread>

#include "shell/services/store/store_file_reader.h"
#include "shell/services/store/store_format.h"
#include "tests/shell/services/store/store_files.h"

namespace shell::store {
namespace {

namespace fs = std::filesystem;
using store_test::read_file;
using store_test::TempDir;
using store_test::write_file;

std::size_t entries_in(const fs::path& dir) {
    return static_cast<std::size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator()));
}

TEST(AtomicFileWriter, CreatesMissingDirectoriesAndReplacesContent) {
    TempDir tmp;
    const auto file = tmp.path() / "a" / "b" / "tasks.json";
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.write(file, "{\n  \"k\": 1\n}"));
    EXPECT_EQ(read_file(file), "{\n  \"k\": 1\n}");
    ASSERT_TRUE(writer.write(file, "{}"));
    EXPECT_EQ(read_file(file), "{}");
    EXPECT_EQ(entries_in(file.parent_path()), 1u);  // no temporary file stays behind
}

TEST(AtomicFileWriter, FailuresLeaveTheOldStateAndNoTemporaryFile) {
    TempDir tmp;
    // The target is a non-empty folder: the rename fails after the temporary file was written.
    const auto folder = tmp.path() / "tasks.json";
    write_file(folder / "inside", "keep");
    // A parent that is a regular file: the folder cannot be created.
    const auto blocker = tmp.path() / "plain";
    write_file(blocker, "keep");

    AtomicFileWriter writer;
    auto r = writer.write(folder, "{}");
    ASSERT_FALSE(r);
    EXPECT_NE(r.error().find("tasks.json"), std::string::npos) << r.error();
    EXPECT_EQ(read_file(folder / "inside"), "keep");
    EXPECT_FALSE(writer.write(blocker / "x.json", "{}"));
    EXPECT_EQ(read_file(blocker), "keep");
    EXPECT_EQ(entries_in(tmp.path()), 2u);
}

// A store of n records, each a little longer than the one before.
std::string content_with(std::size_t n) {
    StoreEntries e;
    for (std::size_t i = 0; i < n; ++i)
        e.set("task-" + std::to_string(i),
              {{"content", std::string(40 + i % 300, 'x')}, {"done", i % 2 == 0}, {"n", i}});
    return format_store_file(e);
}

// The child saves ever larger stores until it is killed; whatever moment the kill hits, the file
// must hold one complete earlier save.
TEST(AtomicFileWriter, KilledWhileSavingLeavesOneWholeSave) {
    TempDir tmp;
    const auto file = tmp.path() / "tasks.json";
    AtomicFileWriter writer;
    ASSERT_TRUE(writer.write(file, content_with(0)));

    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delay_us(0, 3000);
    std::size_t saved = 0, changes = 0;
    for (int kill = 0; kill < 200; ++kill) {
        int ready[2];
        ASSERT_EQ(::pipe(ready), 0);
        const std::size_t start = saved % 400 + 1;
        pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) {
            ::close(ready[0]);
            AtomicFileWriter w;
            for (std::size_t n = start;; ++n) {
                if (!w.write(file, content_with(n))) ::_exit(2);
                if (n == start) (void)!::write(ready[1], "r", 1);
            }
        }
        ::close(ready[1]);
        char byte;
        ASSERT_EQ(::read(ready[0], &byte, 1), 1) << "child failed before its first save";
        ::close(ready[0]);
        std::this_thread::sleep_for(std::chrono::microseconds(delay_us(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ::waitpid(child, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status)) << "child ended on its own: " << status;

        const std::string text = read_file(file);
        auto entries = parse_store_text(text);
        ASSERT_TRUE(entries) << "kill " << kill << " left a broken file of " << text.size() << " bytes";
        ASSERT_EQ(text, content_with(entries->size())) << "kill " << kill;
        if (entries->size() != saved) ++changes;
        saved = entries->size();
    }
    EXPECT_GE(changes, 200u);  // each child saved at least once before its kill

    // The killed writers' temporary files go; a live process's and unrelated files stay.
    const auto own = tmp.path() / (".tasks.json." + std::to_string(::getpid()) + ".7.tmp");
    const auto init = tmp.path() / ".tasks.json.1.0.tmp";
    const auto other = tmp.path() / ".tasks.json.backup";
    for (const auto& p : {own, init, other}) write_file(p, "x");
    remove_stale_temporaries(file);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(tmp.path())) left.push_back(e.path().filename().string());
    std::vector<std::string> kept{own.filename().string(), init.filename().string(),
                                  other.filename().string(), "tasks.json"};
    std::sort(left.begin(), left.end());
    std::sort(kept.begin(), kept.end());
    EXPECT_EQ(left, kept);
}

}  // namespace
}  // namespace shell::store
