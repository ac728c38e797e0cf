#pragma once
// Two planners may run on one data folder. Each save of a store file happens under an advisory
// lock on ".<name>.lock" beside it, and a save first looks whether the file is still the one
// this process last read or wrote, so that it never writes over what the other one saved.
// A lock counts only on the file that the lock's name leads to at that moment: one deleted or
// replaced since it was opened keeps nobody out, so it is let go and the new one is taken.
#include <chrono>
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/platform/fd.h"
#include "shell/services/store/store_path.h"

namespace shell::store {

// How long a save waits for another process to let go of the lock.
inline constexpr std::chrono::milliseconds kLockPatience{5000};

class StoreFileLock {
  public:
    // Held until it goes.
    class Guard {
      public:
        Guard(Guard&& o) noexcept;
        Guard& operator=(Guard&&) = delete;
        ~Guard();
        // Whether the lock's name still leads to the file held. A write asks again just before
        // it replaces the store file: a lock file deleted meanwhile no longer keeps others out.
        bool still_named() const;

      private:
        friend class StoreFileLock;
        Guard(int fd, int dir, std::string name) : fd_(fd), dir_(dir), name_(std::move(name)) {}
        int fd_;
        int dir_;
        std::string name_;
    };

    // One try, without waiting, in the store's open folder: the guard, nothing when another
    // process holds the lock, or why it cannot be had at all. Whatever stands under the lock's
    // name and is not a regular file is replaced by a fresh lock file, except a folder, which
    // may hold someone's files: that is refused.
    std::expected<std::optional<Guard>, std::string> try_hold(const StoreFolder& folder);

    static std::filesystem::path lock_path(const std::filesystem::path& file);

  private:
    // true: the lock file is open; false: what stands there changed meanwhile, look again.
    std::expected<bool, std::string> open_file(const StoreFolder& folder, const std::string& name);

    platform::Fd fd_;  // kept open from one save to the next
};

}  // namespace shell::store
