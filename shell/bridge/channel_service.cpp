/*
 * Rejects every "fetch" call, since no message is held. Any other command returns false, so the
 * dispatcher answers it as not found.
 */
#include "shell/bridge/channel_service.h"

#include "shell/bridge/command_key.h"

namespace shell {

std::string ChannelService::name() const {
    return std::string(kChannelServiceName);
}

bool ChannelService::handle(const std::string& command, InvokeRequest&, Responder responder,
                            const CallContext&) {
    if (command != "fetch") return false;
    responder.reject("no channel message is held for fetching");
    return true;
}

}  // namespace shell
