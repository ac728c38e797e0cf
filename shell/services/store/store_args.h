#pragma once
// Reading a command's named arguments, with error texts that name the argument and the command.
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/bridge/invoke_request.h"

namespace shell::store {

std::expected<const nlohmann::json*, std::string> args_object(const InvokeRequest& request,
                                                              std::string_view command);
std::expected<std::string, std::string> string_arg(const nlohmann::json& args, std::string_view name,
                                                   std::string_view command);
std::expected<std::uint32_t, std::string> rid_arg(const nlohmann::json& args,
                                                  std::string_view command);
// Any JSON value, null included; only a missing member is an error.
std::expected<nlohmann::json, std::string> value_arg(const nlohmann::json& args,
                                                     std::string_view name,
                                                     std::string_view command);

std::string invalid_arg(std::string_view name, std::string_view command, std::string_view why);

}  // namespace shell::store
