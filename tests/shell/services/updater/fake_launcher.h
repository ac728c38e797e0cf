#pragma once
#include <functional>
#include <string>
#include <vector>

#include "shell/platform/launcher.h"

namespace updater_test {

class FakeLauncher final : public platform::Launcher {
  public:
    std::vector<platform::LaunchRequest> launched;
    std::string fail_with;            // non-empty: the start fails
    std::function<void()> on_launch;  // runs when the start is asked for
    std::expected<void, std::string> launch(const platform::LaunchRequest& request) override {
        launched.push_back(request);
        if (on_launch) on_launch();
        if (!fail_with.empty()) return std::unexpected(fail_with);
        return {};
    }
};

}  // namespace updater_test
