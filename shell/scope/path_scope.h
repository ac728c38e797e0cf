#pragma once
// A path scope compiled from allow and deny patterns that may start with a base-directory
// variable ("$APPDATA/attachments/**").
#include <expected>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "shell/scope/glob.h"

namespace scope {

// "$APPDATA" -> directory; nothing when the variable is unknown or the directory can't be named.
using VariableResolver = std::function<std::optional<std::filesystem::path>(std::string_view)>;

class PathScope {
  public:
    // Fails with "invalid glob pattern: " + reason.
    static std::expected<PathScope, std::string> compile(const std::vector<std::string>& allow,
                                                         const std::vector<std::string>& deny,
                                                         const VariableResolver& vars,
                                                         PathRules rules = {});
    // Adds a path allowed for the rest of the run (files dropped on the window); a directory
    // brings everything below it.
    void allow_path(const std::filesystem::path& p, bool recursive);

    bool is_allowed(const std::filesystem::path& p) const;
    bool is_forbidden(const std::filesystem::path& p) const;
    bool empty() const { return allow_.empty() && deny_.empty(); }

    // The compiled pattern texts, in the order they were entered (for tests and diagnostics).
    std::vector<std::string> allow_patterns() const;
    std::vector<std::string> deny_patterns() const;

  private:
    std::vector<Glob> allow_, deny_;
    PathRules rules_;
};

}  // namespace scope
