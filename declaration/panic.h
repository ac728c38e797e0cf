#pragma once
// A fatal failure while the declaration is built: unwinds the declaration thread, which turns it
// into the thread's failure result after the standard report.
#include <exception>
#include <source_location>
#include <string>

namespace declaration {

class DeclarationPanic : public std::exception {
  public:
    explicit DeclarationPanic(std::string message,
                              std::source_location where = std::source_location::current())
        : message_(std::move(message)), where_(where) {}
    const char* what() const noexcept override { return message_.c_str(); }
    const std::source_location& where() const noexcept { return where_; }

  private:
    std::string message_;
    std::source_location where_;
};

// The panic of a compiled-in text that does not parse, with the parser's error.
[[noreturn]] inline void panic_unwrap(
    const std::string& error, std::source_location where = std::source_location::current()) {
    throw DeclarationPanic("called `Result::unwrap()` on an `Err` value: " + error, where);
}

}  // namespace declaration
