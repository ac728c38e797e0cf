/*
 * Data model of the manifests. A Permission lists the commands it allows and denies, with optional
 * scope values. A PermissionSet names other permissions or sets by identifier. A
 * PermissionManifest gathers one service's permissions and sets, each keyed by identifier, with an
 * optional default set, and ManifestMap keys the manifests by service name.
 */
#pragma once
// Permission manifests: each service's named permissions and permission sets.
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace declaration {

struct Permission {
    std::string identifier;
    std::optional<std::string> description;
    std::vector<std::string> allowed_commands;
    std::vector<std::string> denied_commands;
    std::optional<std::vector<nlohmann::json>> scope_allow;
    std::optional<std::vector<nlohmann::json>> scope_deny;
    std::optional<std::vector<std::string>> platforms;
};

struct PermissionSet {
    std::string identifier;
    std::string description;
    std::vector<std::string> members;
};

struct PermissionManifest {
    std::optional<PermissionSet> default_set;
    std::map<std::string, Permission> permissions;
    std::map<std::string, PermissionSet> permission_sets;
    std::optional<nlohmann::json> global_scope_schema;
};

using ManifestMap = std::map<std::string, PermissionManifest>;

// The fourteen manifests, built in their order.
ManifestMap build_manifests();

}  // namespace declaration
