/*
 * Tests shell::Runtime's worker pool, strands and network thread. The first test checks the name
 * each kind of thread carries. The second holds every worker with HeldWorkers and checks that a
 * timer on a strand still fires, so strand work does not wait for a free worker.
 */
#include "shell/runtime/runtime.h"

#include <gtest/gtest.h>
#include <pthread.h>

#include <asio/steady_timer.hpp>
#include <chrono>
#include <future>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "tests/shell/runtime/held_workers.h"

namespace {
using namespace std::chrono_literals;

std::string thread_name() {
    // pthread_getname_np needs room for at least 16 bytes on Linux; the zeroed buffer keeps the
    // result terminated.
    char name[32] = {};
    pthread_getname_np(pthread_self(), name, sizeof name);
    return name;
}

TEST(Runtime, ThreadsCarryTheirNames) {
    shell::Runtime runtime(3);
    std::mutex mutex;
    std::set<std::string> names;
    std::vector<std::future<void>> done;
    // Twenty jobs over three workers spread the work across the pool, so a second name would show
    // up in the set.
    for (int i = 0; i < 20; ++i) {
        auto p = std::make_shared<std::promise<void>>();
        done.push_back(p->get_future());
        runtime.spawn([&, p] {
            std::lock_guard lock(mutex);
            names.insert(thread_name());
            p->set_value();
        });
    }
    for (auto& d : done) d.get();
    EXPECT_EQ(names, std::set<std::string>{"velquist-worker"});

    std::promise<std::string> lane;
    asio::post(runtime.make_strand(), [&] { lane.set_value(thread_name()); });
    EXPECT_EQ(lane.get_future().get(), "velquist-lane");

    std::promise<std::string> network;
    runtime.spawn_network([&] { network.set_value(thread_name()); });
    EXPECT_EQ(network.get_future().get(), "velquist-net");
}

// Every worker waits on something that never comes (a write into a pipe nobody reads, say):
// the strands and their timers, on which the stores run their commands and saves, go on.
TEST(Runtime, StrandsAndTheirTimersRunWhileEveryWorkerIsHeld) {
    shell::Runtime runtime(2);
    testing_support::HeldWorkers held(runtime, 2);

    auto strand = runtime.make_strand();
    asio::basic_waitable_timer<std::chrono::steady_clock,
                               asio::wait_traits<std::chrono::steady_clock>, shell::Runtime::Strand>
        timer(strand);
    std::promise<bool> saved;
    timer.expires_after(100ms);
    timer.async_wait([&](const std::error_code& ec) { saved.set_value(!ec); });
    auto f = saved.get_future();
    // Thirty seconds is only a ceiling for a 100 ms timer; !ec is true only when the timer expired
    // rather than being cancelled.
    EXPECT_EQ(f.wait_for(30s), std::future_status::ready);
    EXPECT_TRUE(f.get());
}

}  // namespace
