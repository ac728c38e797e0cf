// The planner's entry point.
#include <pthread.h>

#include <cstdlib>
#include <iostream>

#include "host/panic.h"
#include "host/run.h"
#include "host/stack_guard.h"

int main() {
    pthread_setname_np(pthread_self(), "main");
    host::install_stack_overflow_guard();
    try {
        host::run();
    } catch (...) {
        host::write_panic_report(std::cerr, std::current_exception());
        return host::kPanicExitCode;
    }
}
