#include "shell/platform/linux/main_loop.h"

#include <glib.h>
#include <gtest/gtest.h>

#include <string>
#include <thread>
#include <vector>

namespace {

using platform::gtk::post_to_main;
using platform::gtk::run_on_main;

// run_on_main may skip the queue only where that cannot reorder anything posted before it.
TEST(MainLoop, RunOnMainNeverOvertakesWhatWasPosted) {
    std::vector<std::string> seen;
    GMainLoop* loop = g_main_loop_new(nullptr, FALSE);
    post_to_main([&] {
        run_on_main([&] { seen.push_back("nothing waits: at once"); });
        post_to_main([&] { seen.push_back("posted"); });
        run_on_main([&] { seen.push_back("behind the posted one"); });
        std::thread([&] { run_on_main([&] { seen.push_back("from a worker: queued"); }); }).join();
        seen.push_back("end of the task");
        post_to_main([&] { g_main_loop_quit(loop); });
    });
    g_main_loop_run(loop);
    g_main_loop_unref(loop);
    EXPECT_EQ(seen, (std::vector<std::string>{"nothing waits: at once", "end of the task",
                                              "posted", "behind the posted one",
                                              "from a worker: queued"}));

    // With no loop running there is no main thread to run on now.
    bool ran = false;
    run_on_main([&] { ran = true; });
    EXPECT_FALSE(ran);
    while (g_main_context_iteration(nullptr, FALSE)) {
    }
    EXPECT_TRUE(ran);
}

}  // namespace
