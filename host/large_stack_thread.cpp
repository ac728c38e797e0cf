/*
 * Runs a declaration body on a pthread with a kDeclarationStackSize stack and turns what it leaves
 * into a DeclarationOutcome. The job lives on the caller's stack and reaches the thread through
 * its argument. The caller joins before reading the result, so the two never touch it at once.
 */
#include "host/large_stack_thread.h"

#include <iostream>
#include <optional>

#include "declaration/declaration_thread.h"
#include "host/panic.h"
#include "host/stack_guard.h"
#include "shell/platform/env.h"

namespace host {

namespace {
struct ThreadJob {
    declaration::AssetTableDescriptor assets;
    DeclarationBody body;
    std::optional<std::expected<declaration::Declaration, std::string>> result;
};

void* thread_entry(void* data) {
    auto* job = static_cast<ThreadJob*>(data);
    // Named before the guard and the body run, so any report from this thread carries the
    // declaration thread's name.
    pthread_setname_np(pthread_self(), declaration::kDeclarationThreadName);
    install_stack_overflow_guard();
    // Anything else the build throws ends it as a panic would: reported here, then exit code
    // 101 from the main thread. Left to escape, it would abort the process instead.
    try {
        job->result.emplace(job->body(std::move(job->assets)));
    } catch (...) {
        write_panic_report(std::cerr, std::current_exception());
        job->result.emplace(std::unexpected(panic_message(std::current_exception())));
    }
    return nullptr;
}
}  // namespace

std::string thread_not_started_message(int error) {
    return "unable to create thread with 8MiB stack: " + platform::os_error_text(error);
}

DeclarationOutcome build_on_large_stack(declaration::AssetTableDescriptor assets,
                                        DeclarationBody body, ThreadStarter start) {
    ThreadJob job{std::move(assets), std::move(body), std::nullopt};
    pthread_attr_t attr;
    pthread_attr_init(&attr);
    pthread_attr_setstacksize(&attr, kDeclarationStackSize);
    pthread_t thread;
    const int error = start(&thread, &attr, thread_entry, &job);
    pthread_attr_destroy(&attr);
    // A failed start leaves the body unrun; the error number is passed back for
    // thread_not_started_message.
    if (error != 0) return std::unexpected(ThreadNotStarted{error});
    pthread_join(thread, nullptr);
    // An empty result becomes "no result"; a stored error keeps the message the thread put there.
    if (!job.result || !*job.result)
        return std::unexpected(BuildFailed{job.result ? job.result->error() : "no result"});
    return std::move(**job.result);
}

}  // namespace host
