#pragma once
// Splitting path text into its root and components under Linux or Windows rules.
#include <string>
#include <string_view>
#include <vector>

#include "shell/scope/glob.h"

namespace scope {

bool is_separator(char c, PathRules rules);
char preferred_separator(PathRules rules);

struct SplitPath {
    // "/" on Linux; on Windows a verbatim disk ("\\?\C:\"), a drive ("C:\" or "C:"), or the
    // leading separators of a rooted or UNC path, always written with '\'.
    std::string root;
    std::vector<std::string_view> components;  // non-empty, in order
};

SplitPath split_path(std::string_view text, PathRules rules);

// Root and components joined again with the preferred separator.
std::string join_path(const std::string& root, const std::vector<std::string_view>& components,
                      PathRules rules);

// "." removed and ".." taking away the component before it (never the root).
std::string lexically_normal(std::string_view text, PathRules rules);

}  // namespace scope
