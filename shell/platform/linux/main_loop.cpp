/*
 * Hands work to the default GLib main context from any thread. Immediate posts become idle sources
 * and delayed posts become timeouts, with each task heap-allocated and freed by its source's
 * destroy notify. A count of posted but unstarted tasks tells run_on_main when running inline
 * keeps the posting order.
 */
#include "shell/platform/linux/main_loop.h"

#include <glib.h>

#include <algorithm>
#include <atomic>
#include <cstdint>

namespace platform::gtk {

namespace {
// Posted tasks that have not started yet.
std::atomic<long> waiting{0};
}  // namespace

void post_to_main(std::function<void()> f) {
    auto* task = new std::function<void()>(std::move(f));
    // The task is counted before its source is added, so the count is never lowered before it was
    // raised.
    waiting.fetch_add(1, std::memory_order_acq_rel);
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            waiting.fetch_sub(1, std::memory_order_acq_rel);
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> f) {
    auto* task = new std::function<void()>(std::move(f));
    // A negative delay is clamped to zero before the cast to guint, so it fires at the next turn
    // rather than wrapping to a huge wait.
    g_timeout_add_full(
        G_PRIORITY_DEFAULT, static_cast<guint>(std::max<std::int64_t>(delay.count(), 0)),
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

bool main_is_idle_here() {
    return waiting.load(std::memory_order_acquire) == 0 &&
           g_main_context_is_owner(g_main_context_default());
}

shell::MainPoster main_poster() {
    return [](std::function<void()> f) { post_to_main(std::move(f)); };
}

}  // namespace platform::gtk
