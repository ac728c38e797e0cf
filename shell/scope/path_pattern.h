#pragma once
// Turning one scope pattern into the glob texts that a path scope enters for it.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/scope/path_scope.h"

namespace scope {

// The pattern that matches exactly this path, each component escaped.
std::string escaped_path(std::string_view path, PathRules rules);

// Up to three forms: as written with the variable expanded, without a verbatim-disk prefix,
// and with its longest existing leading part made canonical. Nothing when the pattern's
// base-directory variable can't be resolved.
std::optional<std::vector<std::string>> pattern_forms(std::string_view pattern,
                                                      const VariableResolver& vars,
                                                      PathRules rules);

}  // namespace scope
