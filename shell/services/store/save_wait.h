#pragma once
// The wait between a store's last change and its write. Each restart throws away the running
// wait and starts the full delay again; the callback runs on the store's strand when a wait ends
// unbroken. Only ever used from that strand.
#include <chrono>
#include <functional>
#include <memory>

#include "shell/runtime/runtime.h"

namespace shell::store {

inline constexpr std::chrono::milliseconds kSaveDelay{100};

class SaveWait {
public:
    virtual ~SaveWait() = default;
    virtual void restart(std::function<void()> on_end) = 0;
};

using SaveWaitFactory = std::function<std::unique_ptr<SaveWait>(Runtime::Strand)>;

// An Asio steady timer on the strand.
SaveWaitFactory timer_save_wait(std::chrono::milliseconds delay = kSaveDelay);

}  // namespace shell::store
