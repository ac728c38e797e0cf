/*
 * "plugin:fs|read|x" gives service "fs" and command "read"; a key without the prefix gives plugin
 * false and empty views. The views point into key, which must outlive the result.
 */
#include "shell/bridge/command_key.h"

namespace shell {

CommandKey parse_command_key(std::string_view key) {
    CommandKey out;
    if (!key.starts_with(kPluginPrefix)) return out;
    out.plugin = true;
    auto rest = key.substr(kPluginPrefix.size());
    auto bar = rest.find('|');
    out.service = rest.substr(0, bar);
    if (bar != std::string_view::npos) {
        auto after = rest.substr(bar + 1);
        out.command = after.substr(0, after.find('|'));
    }
    return out;
}

}  // namespace shell
