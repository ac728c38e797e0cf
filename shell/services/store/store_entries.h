#pragma once
// The top level of one store: keys with their values, kept in the order they were first put in.
// Lists and writes follow that order; nested objects keep nlohmann's ascending key order.
#include <cstddef>
#include <list>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>

#include <nlohmann/json.hpp>

namespace shell::store {

class StoreEntries {
public:
    using Item = std::pair<std::string, nlohmann::json>;
    using const_iterator = std::list<Item>::const_iterator;

    StoreEntries() = default;
    StoreEntries(StoreEntries&&) = default;
    StoreEntries& operator=(StoreEntries&&) = default;
    // The index points into the list's nodes, so a member-wise copy would dangle.
    StoreEntries(const StoreEntries&) = delete;
    StoreEntries& operator=(const StoreEntries&) = delete;

    const nlohmann::json* find(std::string_view key) const;
    // A new key goes to the end; an existing one keeps its place.
    void set(std::string key, nlohmann::json value);
    bool erase(std::string_view key);
    void clear();

    std::size_t size() const { return items_.size(); }
    bool empty() const { return items_.empty(); }
    const_iterator begin() const { return items_.begin(); }
    const_iterator end() const { return items_.end(); }

private:
    std::list<Item> items_;
    std::unordered_map<std::string_view, std::list<Item>::iterator> index_;
};

}  // namespace shell::store
