#pragma once
// Reading a command key: "plugin:<service>|<command>" or the bare name of an own command.
#include <string_view>

namespace shell {

inline constexpr std::string_view kPluginPrefix = "plugin:";
// The page fetches a channel message held by reference with this key; it needs no grant.
inline constexpr std::string_view kChannelFetchKey = "plugin:__channel__|fetch";
inline constexpr std::string_view kChannelServiceName = "__channel__";

struct CommandKey {
    bool plugin = false;
    std::string_view service;  // text after the prefix up to the first "|"
    std::string_view command;  // after that "|" up to the next "|" or the end
};

CommandKey parse_command_key(std::string_view key);

}  // namespace shell
