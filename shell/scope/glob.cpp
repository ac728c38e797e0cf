/*
 * Compiles glob pattern text into a program shared by copies of a Glob, and matches text against
 * it. Label and link patterns become one flat token list that is matched over the whole decoded
 * text, with '[' taken as a plain character. Path patterns are split into a root and a token list
 * per component, with "**" kept as a whole component. One star-backtracking routine serves both
 * levels: characters within a component, and components within a path. Under Windows rules, ASCII
 * letters in the root are upper-cased on both sides, and components compare ASCII letters without
 * case.
 */
#include "shell/scope/glob.h"

#include <utility>
#include <vector>

#include "shell/scope/path_text.h"

namespace scope {

namespace {

// Bytes that are no valid UTF-8 become code points above the Unicode range, so they still match
// only themselves, '?' or '*'.
constexpr char32_t kRawByte = 0x110000;

// Each well-formed UTF-8 sequence becomes one code point, and the lead byte gives the count of
// continuation bytes: 0xxxxxxx has 0, 110xxxxx has 1, 1110xxxx has 2, 11110xxx has 3, and anything
// else gets -1. For example, C3 A9 gives C3>>5 == 6, so extra is 1 and cp is 0x03, then
// (0x03<<6)|0x29 = 0xE9. A sequence cut short by the end of the text, or by a byte not of the form
// 10xxxxxx, yields only its lead byte as a raw unit, and decoding resumes at the next byte.
std::u32string decode(std::string_view text) {
    std::u32string out;
    out.reserve(text.size());
    for (std::size_t i = 0; i < text.size();) {
        auto b = static_cast<unsigned char>(text[i]);
        int extra = b < 0x80 ? 0 : (b >> 5) == 6 ? 1 : (b >> 4) == 14 ? 2 : (b >> 3) == 30 ? 3 : -1;
        char32_t cp = extra == 0 ? b : extra == 1 ? b & 0x1F : extra == 2 ? b & 0x0F : b & 0x07;
        // The bound check ensures that every continuation byte the lead byte asks for lies inside
        // the text before any of them is read.
        bool ok = extra >= 0 && i + static_cast<std::size_t>(extra) < text.size();
        for (int k = 1; ok && k <= extra; ++k) {
            auto c = static_cast<unsigned char>(text[i + k]);
            if ((c >> 6) != 2) ok = false;
            cp = (cp << 6) | (c & 0x3F);
        }
        if (ok) {
            out.push_back(cp);
            i += 1 + extra;
        } else {
            out.push_back(kRawByte + b);
            ++i;
        }
    }
    return out;
}

// Only ASCII letters fold, so any other code point compares exactly even when ignore_case is set.
char32_t fold(char32_t c, bool ignore_case) {
    return ignore_case && c >= U'A' && c <= U'Z' ? c + (U'a' - U'A') : c;
}

// Literal compares ch, One takes any single unit, Any is a collapsed run of '*', and Class tests
// its inclusive ranges and then flips the result when negated.
struct Token {
    enum Kind { Literal, One, Any, Class } kind = Literal;
    char32_t ch = 0;
    bool negated = false;
    std::vector<std::pair<char32_t, char32_t>> ranges;
};

// A globstar component stands for "**" and carries no tokens.
struct Component {
    bool globstar = false;
    std::vector<Token> tokens;
};

// With ignore_case, an ASCII character hits a range if either its lower or its upper form lies in
// it, so [a-c] matches 'B'. The result is hit XOR negated.
bool class_matches(const Token& t, char32_t c, bool ignore_case) {
    bool hit = false;
    for (auto [lo, hi] : t.ranges) {
        if (c >= lo && c <= hi) hit = true;
        if (ignore_case && c < 0x80) {
            char32_t lower = fold(c, true);
            char32_t upper = c >= U'a' && c <= U'z' ? c - (U'a' - U'A') : c;
            if ((lower >= lo && lower <= hi) || (upper >= lo && upper <= hi)) hit = true;
        }
    }
    return hit != t.negated;
}

// Any yields false here because match_with_stars catches stars through is_star before it ever asks
// whether a unit matches.
bool token_matches(const Token& t, char32_t c, bool ignore_case) {
    switch (t.kind) {
        case Token::Literal:
            return fold(t.ch, ignore_case) == fold(c, ignore_case);
        case Token::One:
            return true;
        case Token::Class:
            return class_matches(t, c, ignore_case);
        case Token::Any:
            break;
    }
    return false;
}

// Wildcard matching with one remembered star: a later star makes every earlier choice final,
// so the work stays within pattern length times text length. Serves characters within a text
// and components within a path alike.
template <class IsStar, class UnitMatches>
bool match_with_stars(std::size_t pattern_size, std::size_t text_size, IsStar is_star,
                      UnitMatches unit_matches) {
    constexpr std::size_t none = static_cast<std::size_t>(-1);
    std::size_t p = 0, s = 0, star = none, star_s = 0;
    while (s < text_size) {
        // A star first matches nothing; its position and the text index at that point are
        // remembered.
        if (p < pattern_size && is_star(p)) {
            star = p++;
            star_s = s;
        } else if (p < pattern_size && unit_matches(p, s)) {
            ++p;
            ++s;
        } else if (star != none) {
            // On a mismatch, the pattern restarts just after the last star and the star swallows
            // one more unit. For "*b" against "ab": the star is taken, 'b' fails on 'a', the star
            // then takes 'a', and 'b' matches 'b'.
            p = star + 1;
            s = ++star_s;
        } else {
            return false;
        }
    }
    while (p < pattern_size && is_star(p)) ++p;
    return p == pattern_size;
}

bool match_tokens(const std::vector<Token>& tokens, std::u32string_view text, bool ignore_case) {
    return match_with_stars(
        tokens.size(), text.size(), [&](std::size_t t) { return tokens[t].kind == Token::Any; },
        [&](std::size_t t, std::size_t s) {
            return token_matches(tokens[t], text[s], ignore_case);
        });
}

// Consecutive '*' collapse into one Any. With classes false, as for labels and links, '[' is an
// ordinary character. There is no escape character, so a literal '*' can be written only as the
// class "[*]".
std::expected<std::vector<Token>, std::string> parse_tokens(std::u32string_view p, bool classes) {
    std::vector<Token> out;
    for (std::size_t i = 0; i < p.size(); ++i) {
        Token t;
        if (p[i] == U'*') {
            t.kind = Token::Any;
            if (!out.empty() && out.back().kind == Token::Any) continue;
        } else if (p[i] == U'?') {
            t.kind = Token::One;
        } else if (p[i] == U'[' && classes) {
            t.kind = Token::Class;
            std::size_t j = i + 1;
            if (j < p.size() && (p[j] == U'!' || p[j] == U'^')) {
                t.negated = true;
                ++j;
            }
            bool first = true;
            // first lets a ']' right after "[" or "[!" be a member, as in "[]a]".
            for (; j < p.size() && (first || p[j] != U']'); ++j, first = false) {
                char32_t lo = p[j];
                // "a-z" becomes one range, but a '-' followed by ']' is taken as a member, so
                // "[a-]" holds 'a' and '-'.
                if (j + 2 < p.size() && p[j + 1] == U'-' && p[j + 2] != U']') {
                    char32_t hi = p[j + 2];
                    if (hi < lo) return std::unexpected("invalid range in character class");
                    t.ranges.emplace_back(lo, hi);
                    j += 2;
                } else {
                    t.ranges.emplace_back(lo, lo);
                }
            }
            if (j >= p.size()) return std::unexpected("unclosed character class \"[\"");
            // i now rests on the closing ']', and the loop's ++i moves past it.
            i = j;
        } else {
            t.ch = p[i];
        }
        out.push_back(std::move(t));
    }
    return out;
}

}  // namespace

struct GlobProgram {
    std::vector<Token> tokens;  // labels and links: the whole text
    // paths: the root, then components; a leading "**" lets the root go unchecked
    std::string root;
    bool open_start = false;
    std::vector<Component> components;
};

namespace {

std::string fold_root(std::string root, PathRules rules) {
    if (rules.windows) {
        for (char& c : root) c = c >= 'a' && c <= 'z' ? static_cast<char>(c - 'a' + 'A') : c;
    }
    return root;
}

// "**" is accepted only as a whole component, and runs of "**" merge into one. A leading "**"
// makes the root go unchecked.
std::expected<GlobProgram, std::string> compile_path(std::string_view pattern, PathRules rules) {
    GlobProgram prog;
    SplitPath split = split_path(pattern, rules);
    prog.root = fold_root(split.root, rules);
    for (std::string_view text : split.components) {
        Component c;
        if (text == "**") {
            c.globstar = true;
        } else if (text.find("**") != std::string_view::npos) {
            return std::unexpected("\"**\" must be a whole path component");
        } else {
            auto tokens = parse_tokens(decode(text), true);
            if (!tokens) return std::unexpected(tokens.error());
            c.tokens = std::move(*tokens);
        }
        if (c.globstar && !prog.components.empty() && prog.components.back().globstar) continue;
        prog.components.push_back(std::move(c));
    }
    prog.open_start = !prog.components.empty() && prog.components.front().globstar;
    // "dir/**" names what lies below dir, not dir itself: the last "**" needs one component.
    if (!prog.components.empty() && prog.components.back().globstar) {
        Component one;
        Token any;
        any.kind = Token::Any;
        one.tokens.push_back(any);
        prog.components.insert(prog.components.end() - 1, std::move(one));
    }
    return prog;
}

// The root must equal the pattern's root unless the pattern is open at the start. The components
// are then matched with "**" acting as a star over whole components, folding case only under
// Windows rules.
bool match_path(const GlobProgram& prog, std::string_view text, PathRules rules) {
    SplitPath split = split_path(text, rules);
    if (!prog.open_start && fold_root(split.root, rules) != prog.root) return false;
    std::vector<std::u32string> parts;
    parts.reserve(split.components.size());
    for (std::string_view c : split.components) parts.push_back(decode(c));

    const auto& pc = prog.components;
    return match_with_stars(
        pc.size(), parts.size(), [&](std::size_t p) { return pc[p].globstar; },
        [&](std::size_t p, std::size_t s) {
            return match_tokens(pc[p].tokens, parts[s], rules.windows);
        });
}

}  // namespace

// Label and Link patterns both parse without classes. The pattern text is kept as given, so
// callers can compare Globs by text.
std::expected<Glob, std::string> Glob::compile(std::string_view pattern, GlobKind kind,
                                               PathRules rules) {
    GlobProgram prog;
    if (kind == GlobKind::Path) {
        auto compiled = compile_path(pattern, rules);
        if (!compiled) return std::unexpected(compiled.error());
        prog = std::move(*compiled);
    } else {
        auto tokens = parse_tokens(decode(pattern), false);
        if (!tokens) return std::unexpected(tokens.error());
        prog.tokens = std::move(*tokens);
    }
    Glob g;
    g.text_ = std::string(pattern);
    g.kind_ = kind;
    g.rules_ = rules;
    g.program_ = std::make_shared<const GlobProgram>(std::move(prog));
    return g;
}

// A Glob with no program, such as one default-constructed, matches nothing. Label and link
// matching is always case-sensitive.
bool Glob::matches(std::string_view text) const {
    if (!program_) return false;
    if (kind_ == GlobKind::Path) return match_path(*program_, text, rules_);
    return match_tokens(program_->tokens, decode(text), false);
}

// Each '*', '?' and '[' becomes a one-member class, for example "a[b" becomes "a[[]b". Other
// characters, ']' included, stay literal outside a class. Escaped stars also no longer form the
// "**" that compile_path rejects.
std::string escape_glob(std::string_view literal) {
    std::string out;
    out.reserve(literal.size());
    for (char c : literal) {
        if (c == '*' || c == '?' || c == '[') {
            out += '[';
            out += c;
            out += ']';
        } else {
            out += c;
        }
    }
    return out;
}

}  // namespace scope
