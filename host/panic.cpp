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
    const std::string thread = current_thread_name();
    try {
        std::rethrow_exception(error);
    } catch (const HostPanic& p) {
        declaration::write_panic_report(err, thread, p);
        return;
    } catch (const std::exception& e) {
        err << "thread '" << thread << "' panicked at <unknown>:\n" << e.what() << '\n';
    } catch (...) {
        err << "thread '" << thread << "' panicked at <unknown>:\nBox<dyn Any>\n";
    }
    err.flush();
}

}  // namespace host
