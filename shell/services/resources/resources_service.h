#pragma once
// "resources": lets the page close an object the host keeps for it, by its id.
#include "shell/bridge/resource_table.h"
#include "shell/bridge/service.h"

namespace services {

class ResourcesService final : public shell::Service {
  public:
    std::string name() const override { return "resources"; }
    void init(shell::Host& host, const nlohmann::json& settings) override;
    // close {rid}: null, or "resource id <rid> is invalid" when the host keeps nothing under it.
    bool handle(const std::string& command, shell::InvokeRequest& request,
                shell::Responder responder, const shell::CallContext& ctx) override;

  private:
    shell::ResourceTable* table_ = nullptr;
};

}  // namespace services
