#pragma once
// Hands work to the GTK main loop from any thread.
#include <functional>

#include "shell/runtime/runtime.h"

namespace platform::gtk {

// Queues f to run on the main loop's thread at its next turn (never inline, even when called on
// that thread, so a callback of WebKit is never re-entered).
void post_to_main(std::function<void()> f);

shell::MainPoster main_poster();

}  // namespace platform::gtk
