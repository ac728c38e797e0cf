#pragma once
// The "path" service: base directories and lexical path operations, answered at once.
#include <filesystem>
#include <functional>

#include "shell/bridge/service.h"
#include "shell/platform/dirs.h"

namespace services {

class PathService final : public shell::Service {
  public:
    using CurrentDir = std::function<std::filesystem::path()>;

    // `dirs` null: the host's directories, taken at init.
    explicit PathService(const platform::Dirs* dirs = nullptr, CurrentDir cwd = {});

    std::string name() const override { return "path"; }
    void init(shell::Host& host, const nlohmann::json& settings) override;
    bool handle(const std::string& command, shell::InvokeRequest& request,
                shell::Responder responder, const shell::CallContext& ctx) override;

  private:
    const platform::Dirs* dirs_;
    CurrentDir cwd_;
};

}  // namespace services
