/*
 * Owns one anonymous private mapping sized at reserve time and fills it front to back with append.
 * size_ counts the bytes written and capacity_ is the mapped length, with size_ never above
 * capacity_. Moves hand the mapping over and leave the source empty, and release unmaps it.
 */
#include "shell/services/updater/package_buffer.h"

#include <sys/mman.h>

#include <cerrno>
#include <cstring>
#include <utility>

#include "shell/services/updater/system_error.h"

namespace updater {

std::expected<PackageBuffer, std::string> PackageBuffer::reserve(std::size_t capacity) {
    PackageBuffer buffer;
    // A zero capacity maps nothing and yields an empty buffer, whose append accepts only empty
    // spans.
    if (capacity == 0) return buffer;
    // Pages are only backed once written; MAP_NORESERVE keeps a large bound from being refused
    // by the kernel's estimate of memory that might be used.
    void* p = ::mmap(nullptr, capacity, PROT_READ | PROT_WRITE,
                     MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
    if (p == MAP_FAILED) return std::unexpected(system_error_text(errno));
    buffer.data_ = static_cast<std::uint8_t*>(p);
    buffer.capacity_ = capacity;
    return buffer;
}

PackageBuffer::PackageBuffer(PackageBuffer&& other) noexcept
    : data_(std::exchange(other.data_, nullptr)),
      size_(std::exchange(other.size_, 0)),
      capacity_(std::exchange(other.capacity_, 0)) {}

PackageBuffer& PackageBuffer::operator=(PackageBuffer&& other) noexcept {
    if (this != &other) {
        // The current mapping is unmapped before the other's is taken, so it is not lost.
        release();
        data_ = std::exchange(other.data_, nullptr);
        size_ = std::exchange(other.size_, 0);
        capacity_ = std::exchange(other.capacity_, 0);
    }
    return *this;
}

PackageBuffer::~PackageBuffer() {
    release();
}

void PackageBuffer::release() {
    if (data_) ::munmap(data_, capacity_);
    data_ = nullptr;
    size_ = capacity_ = 0;
}

bool PackageBuffer::append(std::span<const std::uint8_t> bytes) {
    // Comparing against the remaining room, not size_ + bytes.size(), cannot overflow. A chunk
    // that does not fit is refused whole and nothing is written.
    if (bytes.size() > capacity_ - size_) return false;
    // The copy is skipped for empty spans, where either pointer may be null.
    if (!bytes.empty()) std::memcpy(data_ + size_, bytes.data(), bytes.size());
    size_ += bytes.size();
    return true;
}

}  // namespace updater
