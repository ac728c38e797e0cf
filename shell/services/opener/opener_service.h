#pragma once
// The "opener" service: opens attachment copies and links with the system's default application.
#include <memory>

#include "shell/bridge/service.h"
#include "shell/platform/dirs.h"
#include "shell/platform/opener.h"

namespace services {

class OpenerService final : public shell::Service {
  public:
    // `dirs` null: the host's directories, taken at init.
    explicit OpenerService(std::shared_ptr<platform::Opener> opener, bool link_handling = true,
                           const platform::Dirs* dirs = nullptr);

    std::string name() const override { return "opener"; }
    void init(shell::Host& host, const nlohmann::json& settings) override;
    bool handle(const std::string& command, shell::InvokeRequest& request,
                shell::Responder responder, const shell::CallContext& ctx) override;
    std::vector<std::string> page_scripts() const override;

  private:
    std::shared_ptr<platform::Opener> opener_;
    bool link_handling_;
    const platform::Dirs* dirs_;
    shell::Host* host_ = nullptr;
};

}  // namespace services
