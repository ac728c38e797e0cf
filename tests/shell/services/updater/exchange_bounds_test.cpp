#include "shell/services/updater/exchange_bounds.h"

#include <gtest/gtest.h>

#include <vector>

using namespace updater;
using namespace std::chrono_literals;

namespace {

// Bytes that arrive at an instant, in milliseconds after the request.
struct Arrival {
    int at_ms;
    std::uint64_t bytes;
};

// Plays the arrivals, asking the watch every 100 ms as the client does while it waits; the
// instant the exchange is ended, or -1 when it runs on to `until_ms`.
int ended_at(const std::vector<Arrival>& arrivals, int until_ms, int head_done_ms = 0) {
    const auto start = ExchangeWatch::Clock::time_point{} + 1h;
    ExchangeWatch watch(ExchangeBounds{}, start);
    std::size_t next = 0;
    for (int ms = 0; ms <= until_ms; ms += 100) {
        if (ms == head_done_ms) watch.head_done();
        for (; next < arrivals.size() && arrivals[next].at_ms <= ms; ++next)
            watch.received(arrivals[next].bytes);
        if (!watch.keeps_going(start + std::chrono::milliseconds(ms))) return ms;
    }
    return -1;
}

std::vector<Arrival> every(int period_ms, std::uint64_t bytes, int until_ms) {
    std::vector<Arrival> out;
    for (int at = 0; at <= until_ms; at += period_ms) out.push_back({at, bytes});
    return out;
}

}  // namespace

TEST(ExchangeWatch, MinimumRateOverEveryWindow) {
    struct Case {
        const char* name;
        std::vector<Arrival> arrivals;
        bool ends;
    } cases[] = {
        {"nothing at all", {}, true},
        {"a byte every 20 s", every(20000, 1, 300000), true},
        {"a byte every second", every(1000, 1, 300000), true},
        {"1,023 bytes at once, then nothing", {{0, 1023}}, true},
        {"1,024 bytes every 29 s", every(29000, 1024, 300000), false},
        {"1,024 bytes every 32 s", every(32000, 1024, 300000), true},
        {"2 KiB/s", every(500, 1024, 300000), false},
        {"2 KiB/s for a minute, then silence", every(500, 1024, 60000), true},
    };
    for (const auto& c : cases) {
        const int at = ended_at(c.arrivals, 300000);
        EXPECT_EQ(at >= 0, c.ends) << c.name << " ended at " << at;
        // Never judged before a whole window, never long after one without enough bytes.
        if (at >= 0) {
            EXPECT_GE(at, 30000) << c.name;
        }
    }
    // Silence after a steady minute ends about a window later.
    const int after_silence = ended_at(every(500, 1024, 60000), 300000);
    EXPECT_GE(after_silence, 60000 + 29000);
    EXPECT_LE(after_silence, 60000 + 32000);
}

TEST(ExchangeWatch, HeadMustBeWholeWithinItsBound) {
    // A head that gains a line every 5 s and never ends, fast enough for the rate alone.
    const auto lines = every(100, 100, 300000);
    EXPECT_EQ(ended_at(lines, 300000, /*head_done_ms=*/-1), 30000);
    EXPECT_EQ(ended_at(lines, 300000, /*head_done_ms=*/29900), -1);
}
