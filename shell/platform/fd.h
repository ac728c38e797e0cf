#pragma once
// Open file descriptors, and where the paths they were opened by really lead.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace platform {

// Owns one file descriptor and closes it.
class Fd {
  public:
    explicit Fd(int fd = -1) : fd_(fd) {}
    Fd(Fd&& o) noexcept : fd_(std::exchange(o.fd_, -1)) {}
    Fd& operator=(Fd&& o) noexcept;
    ~Fd() { reset(); }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;

    int get() const { return fd_; }
    explicit operator bool() const { return fd_ >= 0; }
    int release() { return std::exchange(fd_, -1); }

  private:
    void reset();
    int fd_;
};

// Where an open descriptor really is, whatever links led to it.
std::optional<std::filesystem::path> fd_location(int fd);

// The deepest part of a path that exists, opened, with where it really lies and the components
// below it that do not exist yet (outermost first).
struct DeepestExisting {
    Fd fd;
    std::filesystem::path real;
    std::vector<std::string> rest;
};

// Opens `p`, or else the nearest ancestor that exists, with `flags` (links followed as the flags
// say). Fails with the errno of an open that failed for another reason than a missing component.
std::expected<DeepestExisting, int> open_deepest_existing(const std::filesystem::path& p,
                                                          int flags);

}  // namespace platform
