#include "shell/platform/linux/main_loop.h"

#include <glib.h>

namespace platform::gtk {

void post_to_main(std::function<void()> f) {
    auto* task = new std::function<void()>(std::move(f));
    g_idle_add_full(
        G_PRIORITY_DEFAULT,
        [](gpointer data) -> gboolean {
            (*static_cast<std::function<void()>*>(data))();
            return G_SOURCE_REMOVE;
        },
        task, [](gpointer data) { delete static_cast<std::function<void()>*>(data); });
}

shell::MainPoster main_poster() {
    return [](std::function<void()> f) { post_to_main(std::move(f)); };
}

}  // namespace platform::gtk
