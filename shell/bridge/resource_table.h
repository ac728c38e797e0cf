#pragma once
// Objects the host keeps for the page (open stores, offered updates), under random ids.
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <vector>

namespace shell {

class Resource {
  public:
    virtual ~Resource() = default;
    // Called when the page closes the id or when the host releases everything at clean-up.
    virtual void close() {}
};

class ResourceTable {
  public:
    using RandomSource = std::function<std::uint32_t()>;
    explicit ResourceTable(RandomSource random = {});

    std::uint32_t add(std::shared_ptr<Resource> resource);
    std::shared_ptr<Resource> get(std::uint32_t rid) const;
    template <class T>
    std::shared_ptr<T> get_as(std::uint32_t rid) const {
        return std::dynamic_pointer_cast<T>(get(rid));
    }
    // Removes and closes one resource; false when the id is unknown.
    bool close(std::uint32_t rid);
    // Removes and closes every resource (the host's clean-up).
    void clear();

  private:
    RandomSource random_;
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace shell
