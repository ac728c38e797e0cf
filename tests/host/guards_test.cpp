// The process-wide guards: exhausted memory and stack overflow end the process with one report.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdint>
#include <new>

#include "host/stack_guard.h"

namespace {

// The value is volatile so the size is read at run time. 2^62 is 4611686018427387904 bytes, the
// number in the expected report, and no allocation of that size can succeed.
volatile std::size_t g_huge = std::size_t{1} << 62;

// Each throwing form, whether plain, array or aligned, must print the same line with the requested
// size and then end the process with SIGABRT.
TEST(AllocationFailure, EveryThrowingFormReportsTheSizeAndAborts) {
    const std::string line = "memory allocation of 4611686018427387904 bytes failed";
    EXPECT_EXIT((void)::operator new(g_huge), ::testing::KilledBySignal(SIGABRT), line);
    EXPECT_EXIT((void)new char[g_huge], ::testing::KilledBySignal(SIGABRT), line);
    EXPECT_EXIT((void)::operator new(g_huge, std::align_val_t{64}),
                ::testing::KilledBySignal(SIGABRT), line);
    EXPECT_EXIT((void)::operator new[](g_huge, std::align_val_t{4096}),
                ::testing::KilledBySignal(SIGABRT), line);
}

// The nothrow forms skip that report: they return null for the same size, and the test process
// carries on.
TEST(AllocationFailure, NothrowFormsAnswerNull) {
    EXPECT_EQ(::operator new(g_huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new[](g_huge, std::nothrow), nullptr);
    EXPECT_EQ(::operator new(g_huge, std::align_val_t{64}, std::nothrow), nullptr);
}

TEST(Allocation, AlignedAndZeroSizedRequestsWork) {
    void* p = ::operator new(24, std::align_val_t{256});
    EXPECT_EQ(reinterpret_cast<std::uintptr_t>(p) % 256, 0u);
    ::operator delete(p, std::align_val_t{256});
    // A zero-byte request still returns a pointer, and two such requests must not share one.
    void* z = ::operator new(0);
    void* z2 = ::operator new(0);
    EXPECT_NE(z, z2);  // distinct objects even when empty
    ::operator delete(z);
    ::operator delete(z2);
}

// noinline and a 1 KiB volatile frame make every call take real stack. Depth starts at 0 and only
// grows, so the recursion runs until the stack is exhausted.
__attribute__((noinline)) int recurse(int depth) {
    volatile char frame[1024];
    frame[0] = static_cast<char>(depth);
    if (depth < 0) return 0;
    return recurse(depth + 1) + frame[0];
}

// The report names the thread by its pthread name, which is set to "main" here before the guard is
// installed.
TEST(StackOverflow, NamesTheThreadAndAborts) {
    EXPECT_EXIT(
        {
            pthread_setname_np(pthread_self(), "main");
            host::install_stack_overflow_guard();
            recurse(0);
        },
        ::testing::KilledBySignal(SIGABRT), "thread 'main' has overflowed its stack");
}

// A write to address 16 faults without overflowing the stack, so the process must still end with
// SIGSEGV and not the guard's abort.
TEST(StackOverflow, OtherFaultsKeepTheirOwnSignal) {
    EXPECT_EXIT(
        {
            host::install_stack_overflow_guard();
            // Through a volatile pointer so the compiler can't see (and warn about) the address.
            volatile int* volatile bad = reinterpret_cast<volatile int*>(16);
            *bad = 1;
        },
        ::testing::KilledBySignal(SIGSEGV), "");
}

}  // namespace
