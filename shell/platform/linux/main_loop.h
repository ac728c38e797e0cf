#pragma once
// Hands work to the GTK main loop from any thread.
#include <chrono>
#include <functional>
#include <utility>

#include "shell/runtime/runtime.h"

namespace platform::gtk {

// Queues f to run on the main loop's thread at its next turn (never inline, even when called on
// that thread, so a callback of WebKit is never re-entered).
void post_to_main(std::function<void()> f);

// Queues f to run on the main loop's thread once `delay` has passed.
void post_to_main_after(std::chrono::milliseconds delay, std::function<void()> f);

// True on the thread running the main loop while nothing given to post_to_main is still waiting:
// work done now then lands exactly where a post would have put it.
bool main_is_idle_here();

// Runs f at once when main_is_idle_here(), else posts it. Only for work that is safe inside any
// main-thread callback (such as finishing a scheme request, which WebKit completes later anyway).
template <class F>
void run_on_main(F&& f) {
    if (main_is_idle_here())
        std::forward<F>(f)();
    else
        post_to_main(std::function<void()>(std::forward<F>(f)));
}

shell::MainPoster main_poster();

}  // namespace platform::gtk
