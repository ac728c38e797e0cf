/*
 * Builds a null-terminated argument vector from the request and starts the program with
 * posix_spawnp in a new session, passing on this process's environment, then returns without
 * waiting. A failure to set up the attributes or to spawn returns the system's text for that error
 * code.
 */
#include "shell/platform/launcher.h"

#include <spawn.h>

#include <system_error>

extern char** environ;

namespace platform {

std::expected<void, std::string> SpawnLauncher::launch(const LaunchRequest& request) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(request.program.c_str()));
    for (const auto& a : request.args) argv.push_back(const_cast<char*>(a.c_str()));
    // posix_spawnp reads argv only up to this null pointer.
    argv.push_back(nullptr);

    posix_spawnattr_t attr;
    if (int rc = posix_spawnattr_init(&attr); rc != 0)
        return std::unexpected(std::error_code(rc, std::system_category()).message());
    // Its own session, so the installer outlives this process and its terminal.
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
    pid_t pid = 0;
    int rc = posix_spawnp(&pid, request.program.c_str(), nullptr, &attr, argv.data(), environ);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(std::error_code(rc, std::system_category()).message());
    return {};
}

}  // namespace platform
