/*
 * Provides the timer-backed SaveWait. timer_save_wait returns a factory that, given a store's
 * strand, builds a TimerSaveWait whose Asio timer runs its handlers on that strand.
 */
#include "shell/services/store/save_wait.h"

#include <asio/steady_timer.hpp>

namespace shell::store {
namespace {

class TimerSaveWait final : public SaveWait {
public:
    TimerSaveWait(Runtime::Strand strand, std::chrono::milliseconds delay)
        : timer_(std::move(strand)), delay_(delay) {}

    void restart(std::function<void()> on_end) override {
        timer_.expires_after(delay_);  // cancels the running wait
        timer_.async_wait([on_end = std::move(on_end)](const std::error_code& ec) {
            // A wait cancelled by a later restart completes with an error code, so only the
            // callback of the last unbroken wait runs.
            if (!ec) on_end();
        });
    }

private:
    asio::basic_waitable_timer<std::chrono::steady_clock, asio::wait_traits<std::chrono::steady_clock>,
                               Runtime::Strand>
        timer_;
    std::chrono::milliseconds delay_;
};

}  // namespace

// The delay is fixed for each factory, and every wait it builds shares it.
SaveWaitFactory timer_save_wait(std::chrono::milliseconds delay) {
    return [delay](Runtime::Strand strand) -> std::unique_ptr<SaveWait> {
        return std::make_unique<TimerSaveWait>(std::move(strand), delay);
    };
}

}  // namespace shell::store
