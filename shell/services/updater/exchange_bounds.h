#pragma once
// How slow an update server may be before its exchange ends. The launch waits for the check
// and the download, and every settings visit starts a check: a server that holds a connection
// open, or sends a byte now and then, must not hold them for ever.
#include <chrono>
#include <cstdint>
#include <deque>
#include <utility>

namespace updater {

struct ExchangeBounds {
    // Fewer than `min_bytes` (head and body alike) in any `window` ends the exchange; so does a
    // window without a byte. A package over a line of 2 KiB/s passes with a wide margin.
    std::chrono::milliseconds window{30000};
    std::uint64_t min_bytes = 1024;
    // The answer's head, redirects included, must be whole this long after the request.
    std::chrono::milliseconds head{30000};
};

// Judges one exchange against its bounds as bytes arrive and time passes.
class ExchangeWatch {
  public:
    using Clock = std::chrono::steady_clock;

    ExchangeWatch(const ExchangeBounds& bounds, Clock::time_point start);

    void received(std::uint64_t bytes) { total_ += bytes; }
    void head_done() { head_done_ = true; }
    // False once the exchange has to end.
    bool keeps_going(Clock::time_point now);

  private:
    ExchangeBounds bounds_;
    Clock::time_point start_;
    std::uint64_t total_ = 0;
    bool head_done_ = false;
    // (instant, bytes received by then), a few to a window; the first one is the newest that is
    // at least a window old.
    std::deque<std::pair<Clock::time_point, std::uint64_t>> marks_;
};

}  // namespace updater
