/*
 * Keeps shared resources under random nonzero ids below 2^31, with all map access behind one
 * mutex. close, clear and save_pending take their resources out of the map, or copy the pointers,
 * while holding the lock. They call into the resources only after releasing it, so a resource's
 * close or save can call back into the table without blocking on the non-recursive mutex.
 */
#include "shell/bridge/resource_table.h"

#include <sodium.h>

namespace shell {

ResourceTable::ResourceTable(RandomSource random) : random_(std::move(random)) {
    // Without an injected source, ids come from libsodium's randombytes_random; a test can pass a
    // fixed sequence to get known ids.
    if (!random_) random_ = [] { return static_cast<std::uint32_t>(randombytes_random()); };
}

std::uint32_t ResourceTable::add(std::shared_ptr<Resource> resource) {
    std::lock_guard lock(mutex_);
    // A draw of 0, or of an id already held, is drawn again, so live ids stay unique and nonzero;
    // an id freed by close may come back later.
    std::uint32_t rid;
    // Ids stay below 2^31 so they survive every JavaScript integer conversion.
    do rid = random_() & 0x7fffffffu;
    while (rid == 0 || items_.contains(rid));
    items_.emplace(rid, std::move(resource));
    return rid;
}

std::shared_ptr<Resource> ResourceTable::get(std::uint32_t rid) const {
    std::lock_guard lock(mutex_);
    auto it = items_.find(rid);
    return it == items_.end() ? nullptr : it->second;
}

bool ResourceTable::close(std::uint32_t rid) {
    std::shared_ptr<Resource> r;
    {
        std::lock_guard lock(mutex_);
        auto it = items_.find(rid);
        if (it == items_.end()) return false;
        // Moved out before erasing, so close() runs on a resource that get() can no longer reach,
        // and after the lock is dropped.
        r = std::move(it->second);
        items_.erase(it);
    }
    r->close();
    return true;
}

void ResourceTable::clear() {
    std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> items;
    {
        std::lock_guard lock(mutex_);
        // Swapping empties the table in one step; resources added while the closes below run land
        // in the new map and are not closed here.
        items.swap(items_);
    }
    for (auto& [rid, r] : items) r->close();
}

void ResourceTable::save_pending() {
    std::vector<std::shared_ptr<Resource>> items;
    {
        std::lock_guard lock(mutex_);
        for (const auto& [rid, r] : items_) items.push_back(r);
    }
    // Outside the lock: a store's write may take a while and must not hold up other commands.
    for (const auto& r : items) r->save_pending();
}

}  // namespace shell
