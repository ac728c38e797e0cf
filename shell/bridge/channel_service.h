#pragma once
// "__channel__": the page's fetch of a channel message held by reference. This host sends every
// channel message whole, so it never holds one and the fetch always fails.
#include "shell/bridge/service.h"

namespace shell {

class ChannelService final : public Service {
  public:
    std::string name() const override;
    bool handle(const std::string& command, InvokeRequest& request, Responder responder,
                const CallContext& ctx) override;
};

}  // namespace shell
