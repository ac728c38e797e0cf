/*
 * Turns a stack overflow into a one-line report naming the thread, followed by an abort, and
 * leaves every other segmentation or bus fault to the default action. install_stack_overflow_guard
 * records the calling thread's lowest stack address in a thread-local, gives that thread an
 * alternate signal stack, and installs on_fault for SIGSEGV and SIGBUS once per process. on_fault
 * decides from the fault address and that thread-local whether the fault is an overflow.
 */
#include "host/stack_guard.h"

#include <pthread.h>
#include <signal.h>
#include <string.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace host {

namespace {

constexpr std::size_t kAltStackSize = 64 * 1024;

// Lowest usable address of the thread's stack; a fault within kGuardSpan below it (or in the
// first page) is an overflow.
thread_local std::uintptr_t t_stack_low = 0;
constexpr std::uintptr_t kGuardSpan = 1 << 20;

// Uses raw write() in a loop because it runs inside a signal handler. A short write continues from
// where it stopped, and an error or zero-byte write gives up quietly.
void write_all(const char* text) {
    std::size_t len = strlen(text);
    while (len > 0) {
        ssize_t n = ::write(STDERR_FILENO, text, len);
        if (n <= 0) return;
        text += n;
        len -= static_cast<std::size_t>(n);
    }
}

void on_fault(int sig, siginfo_t* info, void*) {
    const auto addr = reinterpret_cast<std::uintptr_t>(info->si_addr);
    const std::uintptr_t page = static_cast<std::uintptr_t>(sysconf(_SC_PAGESIZE));
    // An overflow is a fault from 1 MiB below the stack's low end up to one page above it. With
    // low 0x70000000 and 4096-byte pages, addresses from 0x6FF00000 to 0x70000FFF count, and a
    // zero t_stack_low rules every fault out.
    if (t_stack_low != 0 && addr < t_stack_low + page && addr + kGuardSpan >= t_stack_low) {
        char name[64] = "<unknown>";
        pthread_getname_np(pthread_self(), name, sizeof name);
        write_all("\nthread '");
        write_all(name);
        write_all("' has overflowed its stack\nfatal runtime error: stack overflow\n");
        ::abort();
    }
    // Not ours: let the fault happen again with the default action.
    struct sigaction dfl = {};
    dfl.sa_handler = SIG_DFL;
    sigemptyset(&dfl.sa_mask);
    sigaction(sig, &dfl, nullptr);
}

// On any failure t_stack_low stays 0, and on_fault then treats each fault on this thread as not an
// overflow.
void remember_stack_bounds() {
    pthread_attr_t attr;
    if (pthread_getattr_np(pthread_self(), &attr) != 0) return;
    void* base = nullptr;
    std::size_t size = 0;
    if (pthread_attr_getstack(&attr, &base, &size) == 0)
        t_stack_low = reinterpret_cast<std::uintptr_t>(base);
    pthread_attr_destroy(&attr);
}

}  // namespace

void install_stack_overflow_guard() {
    remember_stack_bounds();

    // The handler cannot run on the exhausted stack itself.
    void* alt = mmap(nullptr, kAltStackSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS,
                     -1, 0);
    // If the mapping fails, no alternate stack is set for this thread.
    if (alt != MAP_FAILED) {
        stack_t ss = {};
        ss.ss_sp = alt;
        ss.ss_size = kAltStackSize;
        sigaltstack(&ss, nullptr);
    }

    // A function-local static is initialised once even with concurrent callers, so later calls
    // only add their own thread's bounds and alternate stack.
    static const bool installed = [] {
        struct sigaction sa = {};
        sa.sa_sigaction = on_fault;
        sa.sa_flags = SA_SIGINFO | SA_ONSTACK;
        sigemptyset(&sa.sa_mask);
        sigaction(SIGSEGV, &sa, nullptr);
        sigaction(SIGBUS, &sa, nullptr);
        return true;
    }();
    (void)installed;
}

}  // namespace host
