#pragma once
// "app": the application's name, version and identifier from the declaration, and the shell's
// own version. Everything answers at once on the main thread.
#include <string_view>

#include "shell/bridge/service.h"

namespace services {

// The version of this webview shell, distinct from the application's.
inline constexpr std::string_view kShellVersion = "0.1.9";

class AppService final : public shell::Service {
  public:
    std::string name() const override { return "app"; }
    void init(shell::Host& host, const nlohmann::json& settings) override;
    bool handle(const std::string& command, shell::InvokeRequest& request,
                shell::Responder responder, const shell::CallContext& ctx) override;

  private:
    const shell::Host* host_ = nullptr;
};

}  // namespace services
