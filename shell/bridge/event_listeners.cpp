/*
 * Keeps the page's handler ids for each event name behind one mutex, so each method may be called
 * from any thread.
 */
#include "shell/bridge/event_listeners.h"

namespace shell {

void EventListeners::add(const std::string& event, std::uint32_t handler) {
    std::lock_guard lock(mutex_);
    handlers_[event].insert(handler);
}

void EventListeners::remove(const std::string& event, std::uint32_t handler) {
    std::lock_guard lock(mutex_);
    auto it = handlers_.find(event);
    if (it == handlers_.end()) return;
    it->second.erase(handler);
    // An emptied set is erased, so listening() only has to check whether the name is present.
    if (it->second.empty()) handlers_.erase(it);
}

bool EventListeners::listening(const std::string& event) const {
    std::lock_guard lock(mutex_);
    return handlers_.contains(event);
}

void EventListeners::clear() {
    std::lock_guard lock(mutex_);
    handlers_.clear();
}

}  // namespace shell
