#pragma once
// Pieces the manifest builders share.
#include <initializer_list>
#include <string>
#include <string_view>

#include "declaration/manifests.h"

namespace declaration {

using Names = std::initializer_list<std::string_view>;

// "allow-" / "deny-" and the command name with each '_' written as '-'.
std::string command_permission(std::string_view prefix, std::string_view command);

PermissionSet make_set(std::string identifier, Names members);
PermissionSet make_set(std::string identifier, std::vector<std::string> members);

// One "allow-" and one "deny-" permission for each command.
void add_command_pairs(PermissionManifest& manifest, Names commands);

// Each inserts one permission under its identifier; what it doesn't name stays empty or absent.
void add_permission(PermissionManifest& manifest, std::string identifier);
void add_allow(PermissionManifest& manifest, std::string identifier,
               std::vector<std::string> commands);
void add_deny(PermissionManifest& manifest, std::string identifier,
              std::vector<std::string> commands);
void add_scope(PermissionManifest& manifest, std::string identifier,
               std::vector<nlohmann::json> allow);

PermissionManifest fs_manifest();

}  // namespace declaration
