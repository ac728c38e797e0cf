#pragma once
// Starts another program without waiting for it (an update's installer).
#include <expected>
#include <string>
#include <vector>

namespace platform {

struct LaunchRequest {
    std::string program;            // a path, or a bare name looked up in PATH
    std::vector<std::string> args;  // after the program name
    // The arguments as one command-line text, for a launcher that takes them that way.
    std::string parameters;
};

class Launcher {
  public:
    virtual ~Launcher() = default;
    // Fails with the system's error text when the program could not be started at all.
    virtual std::expected<void, std::string> launch(const LaunchRequest& request) = 0;
};

// posix_spawnp in a new session, with this process's environment; the child is not waited for.
class SpawnLauncher final : public Launcher {
  public:
    std::expected<void, std::string> launch(const LaunchRequest& request) override;
};

}  // namespace platform
