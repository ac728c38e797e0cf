/*
 * Fills the bridge script template with the key, written as a JSON string literal in place of the
 * quoted placeholder.
 */
#include <nlohmann/json.hpp>

#include "shell/bridge/dispatcher.h"

namespace shell {

extern const std::string_view kBridgeScriptTemplate;

std::string render_bridge_script(const std::string& key) {
    static constexpr std::string_view kPlaceholder = "'@BRIDGE_KEY@'";
    std::string script(kBridgeScriptTemplate);
    if (auto at = script.find(kPlaceholder); at != std::string::npos)
        script.replace(at, kPlaceholder.size(), nlohmann::json(key).dump());
    return script;
}

}  // namespace shell
