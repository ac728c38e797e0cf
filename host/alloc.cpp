// Global allocation functions: exhausted memory ends the process at once with one line on the
// error stream, instead of an exception that could unwind half-built state. The nothrow forms
// keep their contract and answer a null pointer.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <new>

namespace {

// Builds the message in a fixed stack buffer and writes it with write(2), so reporting needs no
// heap memory. The longest size value still fits in 96 bytes.
[[noreturn]] void allocation_failed(std::size_t size) {
    char line[96];
    int n = std::snprintf(line, sizeof line, "memory allocation of %zu bytes failed\n", size);
    if (n > 0) {
        ssize_t ignored = ::write(STDERR_FILENO, line, static_cast<std::size_t>(n));
        (void)ignored;
    }
    std::abort();
}

// A zero-byte request asks malloc for one byte, so a null return only means exhaustion and each
// new(0) gets a pointer of its own.
void* try_allocate(std::size_t size) noexcept { return std::malloc(size ? size : 1); }

void* try_allocate_aligned(std::size_t size, std::align_val_t align) noexcept {
    auto a = static_cast<std::size_t>(align);
    // posix_memalign needs a power-of-two multiple of sizeof(void*). A smaller request, such as 4
    // on a 64-bit build, is raised to 8.
    if (a < sizeof(void*)) a = sizeof(void*);
    void* p = nullptr;
    // posix_memalign reports failure through its return value, not errno, and any failure becomes
    // null.
    if (posix_memalign(&p, a, size ? size : 1) != 0) return nullptr;
    return p;
}

// No new_handler is consulted: the first failure ends the process.
void* allocate(std::size_t size) {
    if (void* p = try_allocate(size)) return p;
    allocation_failed(size);
}

void* allocate_aligned(std::size_t size, std::align_val_t align) {
    if (void* p = try_allocate_aligned(size, align)) return p;
    allocation_failed(size);
}

}  // namespace

// The throwing forms never throw std::bad_alloc; they abort through allocation_failed instead.
void* operator new(std::size_t size) { return allocate(size); }
void* operator new[](std::size_t size) { return allocate(size); }
void* operator new(std::size_t size, std::align_val_t align) { return allocate_aligned(size, align); }
void* operator new[](std::size_t size, std::align_val_t align) {
    return allocate_aligned(size, align);
}
void* operator new(std::size_t size, const std::nothrow_t&) noexcept { return try_allocate(size); }
void* operator new[](std::size_t size, const std::nothrow_t&) noexcept {
    return try_allocate(size);
}
void* operator new(std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return try_allocate_aligned(size, align);
}
void* operator new[](std::size_t size, std::align_val_t align, const std::nothrow_t&) noexcept {
    return try_allocate_aligned(size, align);
}

// Memory from both malloc and posix_memalign is released with free, so every form ignores the size
// and alignment it is given.
void operator delete(void* p) noexcept { std::free(p); }
void operator delete[](void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete[](void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t, const std::nothrow_t&) noexcept { std::free(p); }
void operator delete[](void* p, std::align_val_t, const std::nothrow_t&) noexcept {
    std::free(p);
}
