#pragma once
// Builds the declaration on a thread of its own with an 8 MiB stack, never on the main thread.
#include <pthread.h>

#include <expected>
#include <functional>
#include <string>

#include "declaration/declaration.h"

namespace host {

inline constexpr std::size_t kDeclarationStackSize = 0x800000;

// pthread_create's shape, so a test can make the creation fail.
using ThreadStarter = std::function<int(pthread_t*, const pthread_attr_t*, void* (*)(void*), void*)>;
// The thread's body: the declaration, or the message of the panic it already reported.
using DeclarationBody =
    std::function<std::expected<declaration::Declaration, std::string>(declaration::AssetTableDescriptor)>;

struct ThreadNotStarted {
    int error;  // the system's error number
};
struct BuildFailed {
    std::string message;
};
using DeclarationOutcome =
    std::expected<declaration::Declaration, std::variant<ThreadNotStarted, BuildFailed>>;

// Starts the thread (named "declaration"), moves the descriptor in and joins it.
DeclarationOutcome build_on_large_stack(declaration::AssetTableDescriptor assets,
                                        DeclarationBody body, ThreadStarter start = pthread_create);

// The panic message for a thread that could not be started.
std::string thread_not_started_message(int error);

}  // namespace host
