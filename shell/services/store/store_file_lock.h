#pragma once
// Two planners may run on one data folder. Each save of a store file happens under an advisory
// lock on ".<name>.lock" beside it, and a save first looks whether the file is still the one
// this process last read or wrote, so that it never writes over what the other one saved.
#include <sys/types.h>

#include <chrono>
#include <filesystem>

namespace shell::store {

// Which file stands under a name: a file written again through a rename is another inode, and
// one changed in place has another size or time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    long long changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const std::filesystem::path& file);

inline constexpr std::chrono::milliseconds kLockPatience{5000};

class StoreFileLock {
  public:
    explicit StoreFileLock(const std::filesystem::path& file,
                           std::chrono::milliseconds patience = kLockPatience);
    ~StoreFileLock();
    StoreFileLock(const StoreFileLock&) = delete;
    StoreFileLock& operator=(const StoreFileLock&) = delete;

    // Held until the guard goes. A lock that cannot be had (a folder that cannot hold the lock
    // file, another process holding it past the patience) gives an unlocked guard: the save
    // then goes on as it would without a second process.
    class Guard {
      public:
        explicit Guard(int fd) : fd_(fd) {}
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;
        bool locked() const { return fd_ >= 0; }

      private:
        int fd_;
    };
    // create_folder: make the store's folder when it is missing (a save is about to anyway).
    Guard hold(bool create_folder);

    static std::filesystem::path lock_path(const std::filesystem::path& file);

  private:
    bool open_file(bool create_folder);

    std::filesystem::path path_;
    std::chrono::milliseconds patience_;
    int fd_ = -1;  // kept open for the store's life
};

}  // namespace shell::store
