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
    // Called when the page closes the id or when the host releases everything at its end.
    virtual void close() {}
    // Called by the clean-up before an installer starts: writes what waits to be written and
    // keeps serving, since the program goes on when the installer cannot start.
    virtual void save_pending() {}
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
    // Removes and closes every resource (the end of the program).
    void clear();
    // Asks every resource to write what it holds back, and keeps them all.
    void save_pending();

  private:
    RandomSource random_;
    mutable std::mutex mutex_;
    std::unordered_map<std::uint32_t, std::shared_ptr<Resource>> items_;
};

}  // namespace shell
