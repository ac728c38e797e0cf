#include "host/panic.h"

#include <pthread.h>

#include <ostream>

namespace host {

std::string current_thread_name() {
    char name[64] = {};
    if (pthread_getname_np(pthread_self(), name, sizeof name) != 0 || !name[0]) return "<unnamed>";
    return name;
}

void write_panic_report(std::ostream& err, const std::exception_ptr& error) {
    err << "thread '" << current_thread_name() << "' panicked at ";
    try {
        std::rethrow_exception(error);
    } catch (const HostPanic& p) {
        err << p.where().file_name() << ':' << p.where().line() << ":\n" << p.what() << '\n';
    } catch (const std::exception& e) {
        err << "<unknown>:\n" << e.what() << '\n';
    } catch (...) {
        err << "<unknown>:\nBox<dyn Any>\n";
    }
    err.flush();
}

}  // namespace host
