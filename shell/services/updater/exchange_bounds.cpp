#include "shell/services/updater/exchange_bounds.h"

namespace updater {
namespace {
// Marks closer than this are merged, so a fast transfer, which reports progress thousands of
// times a second, keeps a few dozen of them. It also sets how far past a window a slow one may
// run before it is judged.
constexpr int kMarksPerWindow = 30;
}  // namespace

ExchangeWatch::ExchangeWatch(const ExchangeBounds& bounds, Clock::time_point start)
    : bounds_(bounds), start_(start) {
    marks_.emplace_back(start, 0);
}

bool ExchangeWatch::keeps_going(Clock::time_point now) {
    if (!head_done_ && now - start_ >= bounds_.head) return false;
    if (now - marks_.back().first >= bounds_.window / kMarksPerWindow)
        marks_.emplace_back(now, total_);
    const auto window_start = now - bounds_.window;
    while (marks_.size() > 1 && marks_[1].first <= window_start) marks_.pop_front();
    // Judged once a whole window has passed: from the oldest mark kept, which is at least a
    // window old, fewer than min_bytes is too slow.
    if (marks_.front().first > window_start) return true;
    return total_ - marks_.front().second >= bounds_.min_bytes;
}

}  // namespace updater
