#pragma once
// Base directories by number (as the page names them) and by pattern variable ("$APPDATA").
#include <filesystem>
#include <optional>
#include <string_view>

#include "shell/platform/dirs.h"

namespace services::path {

std::optional<platform::BaseDirectory> base_directory_from_number(long long n);
std::optional<platform::BaseDirectory> base_directory_from_variable(std::string_view var);

// Resolver for scope patterns: nothing for an unknown variable or a directory the system can't
// name.
std::optional<std::filesystem::path> resolve_variable(const platform::Dirs& dirs,
                                                      std::string_view var);

}  // namespace services::path
