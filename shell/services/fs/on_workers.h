#pragma once
// Work of a command that may wait goes to the runtime's workers; without a runtime it runs here.
#include <utility>

#include "shell/bridge/host.h"

namespace services {

template <class Work>
void on_workers(const shell::Host* host, Work work) {
    if (host && host->runtime)
        host->runtime->spawn(std::move(work));
    else
        work();
}

}  // namespace services
