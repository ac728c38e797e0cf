#pragma once
// A fatal failure: it unwinds to the thread's outer frame (the declaration thread's body or
// `main`), which writes the standard report and ends the thread or the process.
#include <exception>
#include <iosfwd>
#include <source_location>
#include <string>
#include <string_view>

namespace declaration {

class Panic : public std::exception {
  public:
    explicit Panic(std::string message, std::source_location where = std::source_location::current())
        : message_(std::move(message)), where_(where) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::source_location& where() const noexcept { return where_; }

  private:
    std::string message_;
    std::source_location where_;
};

// The declaration builder's panics.
using DeclarationPanic = Panic;

// The panic of a compiled-in text that does not parse, with the parser's error.
[[noreturn]] inline void panic_unwrap(
    const std::string& error, std::source_location where = std::source_location::current()) {
    throw DeclarationPanic("called `Result::unwrap()` on an `Err` value: " + error, where);
}

// "thread '<name>' panicked at <file>:<line>:\n<message>\n", flushed.
void write_panic_report(std::ostream& err, std::string_view thread, const Panic& panic);

}  // namespace declaration
