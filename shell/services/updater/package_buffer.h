#pragma once
// The one block of memory a downloaded package is gathered in. Its address space is set aside
// at once for the largest size the download may reach, so growing it never copies and only the
// bytes received take up memory.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace updater {

class PackageBuffer {
  public:
    PackageBuffer() = default;
    // Fails with the system's error text when the address space cannot be set aside.
    static std::expected<PackageBuffer, std::string> reserve(std::size_t capacity);

    PackageBuffer(PackageBuffer&& other) noexcept;
    PackageBuffer& operator=(PackageBuffer&& other) noexcept;
    PackageBuffer(const PackageBuffer&) = delete;
    PackageBuffer& operator=(const PackageBuffer&) = delete;
    ~PackageBuffer();

    // False, and nothing appended, when the bytes would pass the capacity.
    bool append(std::span<const std::uint8_t> bytes);
    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

  private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace updater
