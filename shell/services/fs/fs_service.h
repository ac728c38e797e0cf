#pragma once
// The "fs" service: creates directories, writes files and removes paths inside its scopes.
#include <memory>

#include "shell/bridge/service.h"
#include "shell/platform/dirs.h"
#include "shell/services/fs/fs_scope.h"

namespace services {

class FsService final : public shell::Service {
  public:
    // `dirs` null: the host's directories, taken at init.
    explicit FsService(const platform::Dirs* dirs = nullptr);

    std::string name() const override { return "fs"; }
    void init(shell::Host& host, const nlohmann::json& settings) override;
    bool handle(const std::string& command, shell::InvokeRequest& request,
                shell::Responder responder, const shell::CallContext& ctx) override;
    void on_event(const shell::RunEvent& event) override;

  private:
    const platform::Dirs* dirs_;
    shell::Host* host_ = nullptr;
    std::unique_ptr<FsScope> scope_;
};

}  // namespace services
