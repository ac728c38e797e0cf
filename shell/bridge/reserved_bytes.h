#pragma once
// One block of memory that bytes arriving piece by piece are gathered in (a request body from
// the page, a downloaded package). Its address space is set aside at once for the largest size
// the bytes may reach, so growing it never copies, and only the bytes received take up memory.
#include <cstddef>
#include <cstdint>
#include <expected>
#include <span>
#include <string>

namespace shell {

class ReservedBytes {
  public:
    ReservedBytes() = default;
    // Fails with the system's error text when the address space cannot be set aside.
    static std::expected<ReservedBytes, std::string> reserve(std::size_t capacity);

    ReservedBytes(ReservedBytes&& other) noexcept;
    ReservedBytes& operator=(ReservedBytes&& other) noexcept;
    ReservedBytes(const ReservedBytes&) = delete;
    ReservedBytes& operator=(const ReservedBytes&) = delete;
    ~ReservedBytes();

    // False, and nothing appended, when the bytes would pass the capacity.
    bool append(std::span<const std::uint8_t> bytes);
    // The space after the bytes held, for a read to fill in place; grow() then counts what it
    // wrote there.
    std::span<std::uint8_t> room() { return {data_ + size_, capacity_ - size_}; }
    void grow(std::size_t n) { size_ += n; }

    // Asks for huge pages from `offset` on: faulting a large body in 4 KiB pages, one at a time,
    // costs several times more than copying the bytes into it. The first `offset` bytes keep
    // small pages, so a small body never takes a whole huge page.
    void prefer_huge_pages_from(std::size_t offset);

    std::span<const std::uint8_t> bytes() const { return {data_, size_}; }
    std::size_t size() const { return size_; }
    std::size_t capacity() const { return capacity_; }

  private:
    void release();

    std::uint8_t* data_ = nullptr;
    std::size_t size_ = 0;
    std::size_t capacity_ = 0;
};

}  // namespace shell
