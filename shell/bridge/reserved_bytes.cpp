/*
 * Holds a body in one anonymous private mapping sized for the most it may hold, filled by append.
 * A move hands over the mapping and leaves the source empty, so the mapping is unmapped only once.
 */
#include "shell/bridge/reserved_bytes.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <system_error>
#include <utility>

namespace shell {

std::expected<ReservedBytes, std::string> ReservedBytes::reserve(std::size_t capacity) {
    ReservedBytes buffer;
    // A zero capacity maps nothing: the pointer stays null, and append then accepts only empty
    // spans.
    if (capacity == 0) return buffer;
    // Pages are only backed once written; MAP_NORESERVE keeps a large bound from being refused
    // by the kernel's estimate of memory that might be used.
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED)
        return std::unexpected(std::error_code(errno, std::system_category()).message());
    buffer.data_ = static_cast<std::uint8_t*>(p);
    buffer.capacity_ = capacity;
    return buffer;
}

ReservedBytes::ReservedBytes(ReservedBytes&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

ReservedBytes& ReservedBytes::operator=(ReservedBytes&& other) noexcept {
    if (this != &other) {
        // The target's own mapping is unmapped before it takes over the other's.
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

ReservedBytes::~ReservedBytes() {
    release();
}

void ReservedBytes::release() {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

bool ReservedBytes::append(std::span<const std::uint8_t> bytes) {
    // Comparing against the room left cannot overflow, since size_ never passes capacity_; e.g.
    // 100 bytes into a 1000-byte block holding 950 fails and changes nothing.
    if (bytes.size() > capacity_ - size_) return false;
    if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    return true;
}

void ReservedBytes::prefer_huge_pages_from(std::size_t offset) {
    if (offset >= capacity_) return;
    const auto page = static_cast<std::uintptr_t>(::getpagesize());
    const auto at = reinterpret_cast<std::uintptr_t>(data_) + offset;
    // The start is rounded up to a page boundary for madvise; e.g. with 4096-byte pages, an offset
    // of 5000 starts the advice at 8192 bytes in.
    const auto begin = (at + page - 1) & ~(page - 1);
    const auto end = reinterpret_cast<std::uintptr_t>(data_) + capacity_;
    // Only a hint: where the system has no huge pages the body takes small ones.
    if (end > begin) ::madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

}  // namespace shell
