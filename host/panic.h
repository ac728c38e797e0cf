#pragma once
// A fatal failure of the start-up on the main thread: it unwinds out of `run`, and `main` writes
// the standard report and ends the process with exit code 101.
#include <exception>
#include <iosfwd>
#include <source_location>
#include <string>

#include "declaration/panic.h"

namespace host {

inline constexpr int kPanicExitCode = 101;

using HostPanic = declaration::Panic;

[[noreturn]] inline void panic(std::string message,
                               std::source_location where = std::source_location::current()) {
    throw HostPanic(std::move(message), where);
}

// "thread '<name>' panicked at <file>:<line>:\n<message>\n" for the calling thread; "<unknown>"
// stands for the place of an exception that is no panic.
void write_panic_report(std::ostream& err, const std::exception_ptr& error);

// The message of any exception: a panic's or another exception's text, "Box<dyn Any>" for a
// thrown value that carries none.
std::string panic_message(const std::exception_ptr& error);

// Name of the calling thread as the system knows it ("main", "declaration", ...).
std::string current_thread_name();

}  // namespace host
