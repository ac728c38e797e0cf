/*
 * Splits path text into a root and non-empty components under Linux or Windows rules, and joins
 * and lexically normalises them without touching the filesystem. The root is rebuilt with '\'
 * under Windows rules, so different spellings of the same root compare equal.
 */
#include "shell/scope/path_text.h"

namespace scope {
namespace {

bool is_ascii_letter(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool has_drive(std::string_view text, std::size_t at) {
    return text.size() >= at + 2 && is_ascii_letter(text[at]) && text[at + 1] == ':';
}

}  // namespace

bool is_separator(char c, PathRules rules) {
    return c == '/' || (rules.windows && c == '\\');
}

char preferred_separator(PathRules rules) {
    return rules.windows ? '\\' : '/';
}

// Under Windows rules, a verbatim disk "\\?\C:" is tried first, then a drive "C:", then leading
// separators. Runs of separators never produce empty components: "C:/a//b" gives root "C:\" and
// components a and b.
SplitPath split_path(std::string_view text, PathRules rules) {
    SplitPath out;
    std::size_t pos = 0;
    auto sep = [&](std::size_t i) { return i < text.size() && is_separator(text[i], rules); };
    if (rules.windows) {
        if (sep(0) && sep(1) && text.size() > 2 && text[2] == '?' && sep(3) && has_drive(text, 4)) {
            out.root = "\\\\?\\" + std::string(text.substr(4, 2));
            pos = 6;
        } else if (has_drive(text, 0)) {
            out.root = std::string(text.substr(0, 2));
            pos = 2;
        }
        if (sep(pos)) {
            // A root that is still empty, followed by two separators, marks a UNC path:
            // "//srv/share" gives root "\\" and components srv and share.
            out.root += out.root.empty() && sep(pos + 1) ? "\\\\" : "\\";
            while (sep(pos)) ++pos;
        }
    } else if (sep(0)) {
        out.root = "/";
        while (sep(pos)) ++pos;
    }
    while (pos < text.size()) {
        std::size_t end = pos;
        while (end < text.size() && !is_separator(text[end], rules)) ++end;
        if (end > pos) out.components.push_back(text.substr(pos, end - pos));
        pos = end + 1;
    }
    return out;
}

std::string join_path(const std::string& root, const std::vector<std::string_view>& components,
                      PathRules rules) {
    std::string out = root;
    for (std::size_t i = 0; i < components.size(); ++i) {
        if (i > 0) out += preferred_separator(rules);
        out += components[i];
    }
    return out;
}

// ".." removes the kept component before it, unless that component is itself "..". At a root, ".."
// is dropped, so "/a/../../b" becomes "/b", while "../x/.." becomes "..".
std::string lexically_normal(std::string_view text, PathRules rules) {
    SplitPath split = split_path(text, rules);
    std::vector<std::string_view> kept;
    for (std::string_view c : split.components) {
        if (c == ".") continue;
        if (c == "..") {
            if (!kept.empty() && kept.back() != "..") {
                kept.pop_back();
            } else if (split.root.empty()) {
                kept.push_back(c);  // a relative path may climb; a rooted one stops at its root
            }
            continue;
        }
        kept.push_back(c);
    }
    return join_path(split.root, kept, rules);
}

}  // namespace scope
