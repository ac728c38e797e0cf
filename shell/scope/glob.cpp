#include "shell/scope/glob.h"

namespace scope {

// Placeholder: exact comparison until the matcher lands.
std::expected<Glob, std::string> Glob::compile(std::string_view pattern, GlobKind kind, PathRules rules) {
    Glob g;
    g.text_ = std::string(pattern);
    g.kind_ = kind;
    g.rules_ = rules;
    return g;
}
bool Glob::matches(std::string_view text) const { return text == text_; }

}  // namespace scope
