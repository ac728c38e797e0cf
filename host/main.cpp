// The planner's entry point.
#include <pthread.h>

#include <cstdlib>
#include <iostream>
#include <string>
#include <vector>

#include "host/panic.h"
#include "host/run.h"
#include "host/stack_guard.h"

int main(int argc, char** argv) {
    pthread_setname_np(pthread_self(), "main");
    host::install_stack_overflow_guard();
    try {
        // Parentheses: braces would make a list of the two pointers' texts.
        host::run(std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc));
    } catch (...) {
        host::write_panic_report(std::cerr, std::current_exception());
        return host::kPanicExitCode;
    }
}
