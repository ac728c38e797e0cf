#pragma once
// The argument shapes the path, file-system and opener commands take beyond the shared readers
// of shell/bridge/args.h: optional strings, lists of strings, option objects.
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/bridge/invoke_request.h"

namespace services {

class CommandArgs {
  public:
    CommandArgs(std::string_view command, const shell::InvokeRequest& request);

    std::expected<std::string, std::string> string(std::string_view key) const;
    // Absent or null: nothing; any other non-string: an error.
    std::expected<std::optional<std::string>, std::string> optional_string(
        std::string_view key) const;
    std::expected<long long, std::string> integer(std::string_view key) const;
    std::expected<std::vector<std::string>, std::string> strings(std::string_view key) const;
    // Path arguments: strings refused with the path refusal when they hold a NUL.
    std::expected<std::string, std::string> path(std::string_view key) const;
    std::expected<std::optional<std::string>, std::string> optional_path(
        std::string_view key) const;
    std::expected<std::vector<std::string>, std::string> paths(std::string_view key) const;
    // An object argument; absent or null reads as an empty object.
    std::expected<nlohmann::json, std::string> object(std::string_view key) const;

    std::string error(std::string_view key, std::string_view reason) const;

  private:
    const nlohmann::json* optional(std::string_view key) const;
    std::string invalid_type(std::string_view key, const nlohmann::json& v,
                             std::string_view expected) const;
    std::string command_;
    const shell::InvokeRequest& request_;
};

}  // namespace services
