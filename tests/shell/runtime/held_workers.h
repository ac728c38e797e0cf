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
    HeldWorkers(shell::Runtime& runtime, int workers) : released_(release_.get_future().share()) {
        for (int i = 0; i < 2 * workers; ++i)
            runtime.spawn([released = released_, &held = held_] {
                ++held;
                released.wait();
            });
        while (held_ < workers) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~HeldWorkers() { release_.set_value(); }
    HeldWorkers(const HeldWorkers&) = delete;
    HeldWorkers& operator=(const HeldWorkers&) = delete;

  private:
    std::promise<void> release_;
    std::shared_future<void> released_;
    std::atomic<int> held_{0};
};

}  // namespace testing_support
