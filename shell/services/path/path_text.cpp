/*
 * Lexical path work on "/"-separated strings. components splits a path and normalize rebuilds one
 * from its components; join, dirname, basename and extname are built on these two.
 */
#include "shell/services/path/path_text.h"

namespace services::path {

std::optional<std::string> nul_refusal(std::string_view p, std::string_view what) {
    if (p.find('\0') == std::string_view::npos) return std::nullopt;
    return std::string(what) + " must not contain a NUL character";
}

// Each step jumps past one slash, so "a//b/" gives ["a", "b"] and "/" gives nothing.
std::vector<std::string_view> components(std::string_view p) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < p.size()) {
        std::size_t j = p.find('/', i);
        if (j == std::string_view::npos) j = p.size();
        if (j > i) out.push_back(p.substr(i, j - i));
        i = j + 1;
    }
    return out;
}

bool is_absolute(std::string_view p) {
    return !p.empty() && p.front() == '/';
}

std::string normalize(std::string_view p) {
    const bool rooted = is_absolute(p);
    std::vector<std::string_view> kept;
    for (auto c : components(p)) {
        if (c == ".") continue;
        // "/../a" gives "/a", because ".." at the root is dropped. "../a/.." gives "..": the "a"
        // is popped, and the leading ".." stays.
        if (c == "..") {
            if (!kept.empty() && kept.back() != "..")
                kept.pop_back();
            else if (!rooted)
                kept.push_back(c);  // nothing to climb out of yet: the path still means it
            continue;
        }
        kept.push_back(c);
    }
    // The root is kept even when nothing follows it, so "/.." gives "/".
    std::string out = rooted ? "/" : "";
    for (std::size_t i = 0; i < kept.size(); ++i) {
        if (i) out += '/';
        out += kept[i];
    }
    // An empty result, as from "" or "a/..", becomes ".".
    return out.empty() ? "." : out;
}

std::string join(const std::vector<std::string>& parts) {
    std::string all;
    for (const auto& part : parts) {
        all += part;
        // A later absolute part does not reset the path: ["a", "/b"] becomes "a//b/" and
        // normalises to "a/b".
        if (!part.empty() && part.back() != '/') all += '/';
    }
    return normalize(all);
}

std::string dirname(std::string_view p) {
    std::string n = normalize(p);
    // "a" gives ".", "/a" gives "/", and "a/b/" gives "a".
    if (n == "/" || n == ".") return n;
    auto slash = n.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return n.substr(0, slash);
}

std::string basename(std::string_view p) {
    // Unlike dirname this does not normalise, so "a/.." gives "..".
    auto parts = components(p);
    return parts.empty() ? std::string() : std::string(parts.back());
}

std::string extname(std::string_view p) {
    std::string name = basename(p);
    auto dot = name.rfind('.');
    // A leading dot names a hidden file, not an extension.
    if (dot == std::string::npos || dot == 0) return {};
    // "a.tar.gz" gives "gz"; "a." gives an empty string.
    return name.substr(dot + 1);
}

}  // namespace services::path
