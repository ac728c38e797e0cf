#pragma once
// Holds every worker of a runtime, as commands waiting on a pipe that nobody reads would, until
// it goes out of scope.
#include <atomic>
#include <chrono>
#include <future>
#include <thread>

#include "shell/runtime/runtime.h"

namespace testing_support {

class HeldWorkers {
  public:
    // More jobs than `workers`, so the queue stays full behind the ones that hold.
    HeldWorkers(shell::Runtime& runtime, int workers)
        : released_(release_.get_future().share()), jobs_(2 * workers) {
        for (int i = 0; i < jobs_; ++i)
            runtime.spawn([released = released_, &held = held_, &done = done_] {
                ++held;
                released.wait();
                ++done;
            });
        while (held_ < workers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // The queued jobs still count on this object when they run: wait for the last of them.
    ~HeldWorkers() {
        release_.set_value();
        while (done_ < jobs_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

  private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    const int jobs_;
    std::atomic<int> held_{0};
    std::atomic<int> done_{0};
};

}  // namespace testing_support
