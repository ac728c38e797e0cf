#pragma once
// Reading named arguments of a call, with the error texts the page expects:
// "invalid args `name` for command `greet`: <reason>".
#include <cstdint>
#include <expected>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>

#include "shell/bridge/invoke_request.h"

namespace shell {

// "null", "boolean `true`", "integer `5`", "floating point `1.5`", "string \"x\"",
// "sequence", "map".
std::string describe_json(const nlohmann::json& value);

std::string invalid_args(std::string_view arg, std::string_view command, std::string_view reason);

// The member `arg` of the call's JSON arguments, or the complete error text when the call has
// bytes instead, is no object or lacks the member.
std::expected<const nlohmann::json*, std::string> arg_value(const InvokeRequest& request,
                                                            std::string_view command,
                                                            std::string_view arg);

std::expected<std::string, std::string> string_arg(const InvokeRequest& request,
                                                   std::string_view command, std::string_view arg);
std::expected<std::uint32_t, std::string> u32_arg(const InvokeRequest& request,
                                                  std::string_view command, std::string_view arg);

}  // namespace shell
