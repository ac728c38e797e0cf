// Update checks held by a server that never answers, more of them than the host has threads,
// while the page makes an attachment's folder and opens a link.
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>

#include "shell/services/fs/fs_service.h"
#include "shell/services/opener/opener_service.h"
#include "shell/services/updater/updater_service.h"
#include "silent_port.h"
#include "test_text.h"
#include "tests/shell/services/support/page_side.h"
#include "tests/shell/services/support/scoped_host.h"

namespace {
using nlohmann::json;
using testing_support::call;

// The public half of the test signing pair, read from the source tree; init receives it
// base64-encoded.
const std::string kKey =
    std::string(VELQUIST_SOURCE_DIR) + "/tests/fixtures/update-signing/update.pub";

// What answered, in the order it answered.
class Answers {
  public:
    // Records one answer under the lock and wakes any waiting thread, because the check responders
    // run on service threads while mkdir and open_url answer on the test thread.
    void add(const std::string& what) {
        std::lock_guard lock(mutex_);
        order_.push_back(what);
        changed_.notify_all();
    }
    std::vector<std::string> wait_for(std::size_t count) {
        std::unique_lock lock(mutex_);
        // The predicate is checked before the first wait and after every wake-up, so answers added
        // before the call still count and spurious wake-ups do no harm. The order is returned as a
        // copy taken under the lock.
        changed_.wait(lock, [&] { return order_.size() >= count; });
        return order_;
    }

  private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> order_;
};

TEST(StuckUpdateChecks, FileAndOpenerCommandsAnswerWhileTheyHang) {
    testing_support::ScopedHost h;  // two workers
    updater_test::SilentPort silent;
    const std::string endpoint = silent.url("/updates/latest.json");
    updater::UpdaterDeps deps;
    // The rate window and the head bound are both 5 s, so each stuck check ends with an error
    // after about that long.
    deps.exchange_bounds.window = deps.exchange_bounds.head = std::chrono::seconds(5);
    // current_exe gives a fixed path, so the service does not ask the process where it runs from.
    deps.current_exe = [] {
        return std::expected<std::filesystem::path, std::string>("/opt/velquist/velquist");
    };
    updater::UpdaterService updater(std::move(deps));
    updater.init(h.host, {{"endpoints", {endpoint}},
                          {"pubkey", updater_test::b64(updater_test::read_file(kKey))}});
    services::FsService fs;
    fs.init(h.host, nullptr);
    auto links = std::make_shared<testing_support::RecordingOpener>();
    services::OpenerService opener(links);
    opener.init(h.host, nullptr);

    Answers answers;
    // More than the workers and the network threads together, so some also wait their turn.
    const int checks = 2 + shell::Runtime::kNetworkThreads + 2;
    for (int i = 0; i < checks; ++i) {
        shell::InvokeRequest request;
        request.body = json::object();
        // handle returns at once, and the responder runs later on another thread. A successful
        // check is recorded as "offer" plus its body; a failed one is recorded as "check: " plus
        // its JSON error string.
        ASSERT_TRUE(updater.handle("check", request, shell::Responder([&](shell::Answer a) {
                                       const std::string body(a.body.begin(), a.body.end());
                                       answers.add(a.ok ? "offer " + body
                                                        : "check: " +
                                                              json::parse(body).get<std::string>());
                                   }),
                                   {}));
    }

    // call returns the answer, so "mkdir" is recorded once the command has finished. For the
    // expected order to hold, both commands must finish before any check reaches its 5 s bound,
    // even though every worker may be held by a check.
    auto made = call(
        fs, "mkdir",
        {{"path", "attachments/0b6f0c4e"}, {"options", {{"baseDir", 14}, {"recursive", true}}}},
        h.grants("plugin:fs|mkdir"));
    answers.add("mkdir");
    auto opened = call(opener, "open_url", {{"url", "https://example.org/"}},
                       h.grants("plugin:opener|open_url"));
    answers.add("open_url");
    EXPECT_TRUE(made.ok) << made.value;
    EXPECT_TRUE(std::filesystem::is_directory(h.appdata / "attachments/0b6f0c4e"));
    EXPECT_TRUE(opened.ok) << opened.value;

    // Every check still hangs when both have answered; each ends at the bound.
    const auto order = answers.wait_for(checks + 2);
    std::vector<std::string> expected{"mkdir", "open_url"};
    // resize fills every slot after the first two with the same error text, one slot per check,
    // because every check fails against the same endpoint.
    expected.resize(checks + 2, "check: error sending request for url (" + endpoint + ")");
    EXPECT_EQ(order, expected);
}

}  // namespace
