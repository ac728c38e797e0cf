/*
 * Expands one scope pattern into the glob texts a path scope enters for it. pattern_forms splits
 * the pattern and replaces a leading "$VAR" component with the resolved directory, escaped
 * component by component. It drops "." and ".." and notes which components are plain names. It
 * then gathers distinct forms: as written, without a "\\?\X:" prefix under Windows rules, and,
 * under native rules only, with the longest existing plain prefix made canonical through the
 * filesystem.
 */
#include "shell/scope/path_pattern.h"

#include <filesystem>
#include <system_error>

#include "shell/scope/path_text.h"

namespace scope {

namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

// A component containing none of '*', '?' or '[' is a plain name that can be probed on disk.
bool has_glob_syntax(std::string_view component) {
    return component.find_first_of("*?[") != std::string_view::npos;
}

// glob is the text handed to the glob compiler, while literal is the unescaped name used for
// filesystem lookups.
struct Piece {
    std::string glob;
    std::optional<std::string> literal;  // set when the component names one file name exactly
};

std::string join_globs(const std::string& root, const std::vector<Piece>& pieces, std::size_t from,
                       PathRules rules) {
    std::vector<std::string_view> parts;
    for (std::size_t i = from; i < pieces.size(); ++i) parts.push_back(pieces[i].glob);
    return join_path(root, parts, rules);
}

// The canonical form of the longest leading part that exists, then the rest of the pattern.
std::optional<std::string> canonical_form(const std::string& root, const std::vector<Piece>& pieces,
                                          PathRules rules) {
    std::size_t literal_prefix = 0;
    while (literal_prefix < pieces.size() && pieces[literal_prefix].literal) ++literal_prefix;
    // The longest existing prefix wins. If canonicalising it fails, or no prefix exists at all, no
    // canonical form is produced. The canonical path is escaped, so names containing '*' stay
    // literal, and the untouched glob tail is appended to it.
    for (std::size_t k = literal_prefix; k > 0; --k) {
        std::vector<std::string_view> parts;
        for (std::size_t i = 0; i < k; ++i) parts.push_back(*pieces[i].literal);
        std::filesystem::path lead = join_path(root, parts, rules);
        std::error_code ec;
        if (!std::filesystem::exists(lead, ec)) continue;
        std::filesystem::path canon = std::filesystem::canonical(lead, ec);
        if (ec) return std::nullopt;
        std::string out = escaped_path(canon.string(), rules);
        // When every piece is literal, the canonical path alone is the form.
        if (k < pieces.size()) {
            out += preferred_separator(rules);
            out += join_globs("", pieces, k, rules);
        }
        return out;
    }
    return std::nullopt;
}

}  // namespace

// The root is copied as is, and each component is escaped so it matches only itself.
std::string escaped_path(std::string_view path, PathRules rules) {
    SplitPath split = split_path(path, rules);
    std::vector<std::string> escaped;
    for (std::string_view c : split.components) escaped.push_back(escape_glob(c));
    return join_path(split.root, {escaped.begin(), escaped.end()}, rules);
}

std::optional<std::vector<std::string>> pattern_forms(std::string_view pattern,
                                                      const VariableResolver& vars,
                                                      PathRules rules) {
    SplitPath split = split_path(pattern, rules);
    std::string root = split.root;
    std::vector<Piece> pieces;
    std::size_t first = 0;
    // Only a relative pattern whose first component starts with '$' has that whole component, such
    // as "$APPDATA", passed to the resolver. An absent resolver or an unknown variable makes the
    // pattern yield nothing. The directory's pieces keep their literal names, so they can take
    // part in canonicalisation.
    if (root.empty() && !split.components.empty() && split.components[0].starts_with('$')) {
        std::optional<std::filesystem::path> dir = vars ? vars(split.components[0]) : std::nullopt;
        if (!dir) return std::nullopt;
        std::string dir_text = lexically_normal(dir->string(), rules);
        SplitPath dir_split = split_path(dir_text, rules);
        root = dir_split.root;
        for (std::string_view c : dir_split.components) {
            pieces.push_back({escape_glob(c), std::string(c)});
        }
        first = 1;
    }
    // A pattern never climbs: ".." and "." components are left out.
    for (std::size_t i = first; i < split.components.size(); ++i) {
        std::string_view c = split.components[i];
        // ".." is dropped rather than applied, so "a/../b" yields the form "a/b".
        if (c == "." || c == "..") continue;
        std::optional<std::string> literal;
        if (!has_glob_syntax(c)) literal = std::string(c);
        pieces.push_back({std::string(c), std::move(literal)});
    }

    std::vector<std::string> forms;
    // The linear scan keeps forms distinct and in first-seen order.
    auto add = [&](std::string form) {
        for (const std::string& f : forms) {
            if (f == form) return;
        }
        forms.push_back(std::move(form));
    };
    std::string written = join_globs(root, pieces, 0, rules);
    add(written);
    // The six characters checked are "\\?\", a letter and ':'.
    if (rules.windows && written.size() >= 6 && written.starts_with("\\\\?\\") &&
        is_ascii_letter(written[4]) && written[5] == ':') {
        add(written.substr(4));
    }
    // Windows-rule paths are text on this system; only native paths have a canonical form here.
    if (!rules.windows) {
        if (auto canon = canonical_form(root, pieces, rules)) add(std::move(*canon));
    }
    return forms;
}

}  // namespace scope
