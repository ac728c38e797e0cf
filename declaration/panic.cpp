/*
 * Formats a Panic for the stream, taking file and line from the source location captured at
 * construction, then flushes.
 */
#include "declaration/panic.h"

#include <ostream>

namespace declaration {

void write_panic_report(std::ostream& err, std::string_view thread, const Panic& panic) {
    err << "thread '" << thread << "' panicked at " << panic.where().file_name() << ':'
        << panic.where().line() << ":\n"
        << panic.what() << '\n'
        << std::flush;
}

}  // namespace declaration
