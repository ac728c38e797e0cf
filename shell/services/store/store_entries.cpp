/*
 * Holds a store's entries in items_. index_ maps a view of each key, which points at the key
 * string kept in items_, to that key's element for lookup.
 */
#include "shell/services/store/store_entries.h"

namespace shell::store {

const nlohmann::json* StoreEntries::find(std::string_view key) const {
    auto it = index_.find(key);
    return it == index_.end() ? nullptr : &it->second->second;
}

// An existing key keeps its place and only its value changes; a new key is appended.
void StoreEntries::set(std::string key, nlohmann::json value) {
    if (auto it = index_.find(key); it != index_.end()) {
        it->second->second = std::move(value);
        return;
    }
    items_.emplace_back(std::move(key), std::move(value));
    auto last = std::prev(items_.end());
    index_.emplace(std::string_view(last->first), last);
}

bool StoreEntries::erase(std::string_view key) {
    auto it = index_.find(key);
    if (it == index_.end()) return false;
    auto node = it->second;
    // The index entry goes first, because its key view points into the node that is erased next.
    index_.erase(it);
    items_.erase(node);
    return true;
}

void StoreEntries::clear() {
    index_.clear();
    items_.clear();
}

}  // namespace shell::store
