#pragma once
// Glob matching for window labels, links and paths. Compiling never throws; it reports errors.
#include <expected>
#include <memory>
#include <string>
#include <string_view>

namespace scope {

enum class GlobKind {
    Label,  // whole text, case-sensitive, '*' any run, '?' one character
    Link,   // whole text, case-sensitive, '*' crosses '/'
    Path,   // path rules: '*', '?', '[...]' within a component, '**' as a component
};

struct PathRules {
    bool windows = false;  // Windows: '\' is a separator too and ASCII letters match any case
};

struct GlobProgram;  // the compiled pattern, shared between copies

class Glob {
  public:
    static std::expected<Glob, std::string> compile(std::string_view pattern, GlobKind kind,
                                                    PathRules rules = {});
    bool matches(std::string_view text) const;
    const std::string& text() const { return text_; }
    GlobKind kind() const { return kind_; }

  private:
    std::string text_;
    GlobKind kind_ = GlobKind::Label;
    PathRules rules_;
    std::shared_ptr<const GlobProgram> program_;
};

// The pattern that matches exactly `literal` under path rules ("a*b" -> "a[*]b").
std::string escape_glob(std::string_view literal);

}  // namespace scope
