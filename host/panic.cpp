/*
 * Turns an escaped exception into the report written for a failing thread. Panics go to
 * declaration::write_panic_report with the thread's name. Anything else gets "<unknown>" as its
 * place and panic_message's text.
 */
#include "host/panic.h"

#include <pthread.h>

#include <ostream>

namespace host {

std::string current_thread_name() {
    char name[64] = {};
    // A failed lookup and an empty name both give "<unnamed>".
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || !name[0]) return "<unnamed>";
    return name;
}

std::string panic_message(const std::exception_ptr& error) {
    try {
        std::rethrow_exception(error);
    } catch (const std::exception& e) {
        return e.what();
    } catch (...) {
        return "Box<dyn Any>";
    }
}

void write_panic_report(std::ostream& err, const std::exception_ptr& error) {
    const std::string thread = current_thread_name();
    try {
        std::rethrow_exception(error);
    } catch (const HostPanic& p) {
        declaration::write_panic_report(err, thread, p);
        return;
    } catch (...) {
        err << "thread '" << thread << "' panicked at <unknown>:\n" << panic_message(error) << '\n';
    }
    err.flush();
}

}  // namespace host
