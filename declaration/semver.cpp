/*
 * Parses, prints and orders semantic versions. SemVer::parse consumes the text from the front:
 * parse_number takes each numeric part and moves the view past it, and a '.' must follow major and
 * minor. After that, an optional '-' pre-release part and '+' build part go through parse_idents.
 * Ordering compares the three numbers, then the pre-release lists, then the build lists,
 * identifier by identifier through compare_list and compare_ident.
 */
#include "declaration/semver.h"

#include <charconv>

namespace declaration {

namespace {

// True only for a non-empty, all-digit string, so "" is not numeric.
bool is_numeric(std::string_view s) {
    if (s.empty()) return false;
    for (char c : s)
        if (c < '0' || c > '9') return false;
    return true;
}

bool is_ident_char(char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || c == '-';
}

// Takes the view by reference and removes the digits it reads, so the caller continues right after
// the number; "012" fails for its leading zero, while "0" alone is accepted.
std::expected<std::uint64_t, std::string> parse_number(std::string_view& s, const char* what) {
    if (s.empty()) return std::unexpected(std::string("unexpected end of input while parsing ") + what);
    std::size_t n = 0;
    while (n < s.size() && s[n] >= '0' && s[n] <= '9') ++n;
    if (n == 0)
        return std::unexpected(std::string("unexpected character '") + s[0] + "' while parsing " + what);
    if (n > 1 && s[0] == '0') return std::unexpected(std::string("invalid leading zero in ") + what);
    std::uint64_t v = 0;
    auto [p, ec] = std::from_chars(s.data(), s.data() + n, v);
    // from_chars reports out of range when the digits exceed 64 bits, for example
    // "18446744073709551616".
    if (ec != std::errc()) return std::unexpected(std::string("value of ") + what + " exceeds u64::MAX");
    s.remove_prefix(n);
    return v;
}

// Splits dot-separated identifiers made of [0-9A-Za-z-]. The pre flag picks the error wording and
// the leading-zero rule, which only pre-release applies, so build "01" is accepted.
std::expected<std::vector<std::string>, std::string> parse_idents(std::string_view s, bool pre) {
    std::vector<std::string> out;
    const char* what = pre ? "pre-release identifier" : "build metadata";
    while (true) {
        std::size_t n = 0;
        while (n < s.size() && is_ident_char(s[n])) ++n;
        if (n == 0) {
            // An empty segment, as in "1.0.0-" or a trailing dot, ends here; "a..b" instead fails
            // at the second '.' as an unexpected character.
            if (s.empty()) return std::unexpected(std::string("empty identifier segment in ") + what);
            return std::unexpected(std::string("unexpected character '") + s[0] + "' after " + what);
        }
        std::string_view id = s.substr(0, n);
        if (pre && id.size() > 1 && id[0] == '0' && is_numeric(id))
            return std::unexpected("invalid leading zero in pre-release identifier");
        out.emplace_back(id);
        s.remove_prefix(n);
        if (s.empty()) return out;
        if (s[0] != '.') return std::unexpected(std::string("unexpected character '") + s[0] + "' after " + what);
        s.remove_prefix(1);
    }
}

// Numeric identifiers rank below alphanumeric ones. Two numbers compare by length and then by
// digits, so "9" < "10". Any other pair compares byte by byte, so "Beta" < "alpha".
std::strong_ordering compare_ident(const std::string& a, const std::string& b) {
    bool na = is_numeric(a), nb = is_numeric(b);
    if (na && nb) {
        if (a.size() != b.size()) return a.size() <=> b.size();  // no leading zeros in pre parts
        return a.compare(b) <=> 0;
    }
    if (na != nb) return na ? std::strong_ordering::less : std::strong_ordering::greater;
    return a.compare(b) <=> 0;
}

// Compares pairwise up to the shorter length; if all those match, the shorter list ranks lower, so
// "alpha" < "alpha.1".
std::strong_ordering compare_list(const std::vector<std::string>& a, const std::vector<std::string>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i)
        if (auto c = compare_ident(a[i], b[i]); c != 0) return c;
    return a.size() <=> b.size();
}

}  // namespace

std::expected<SemVer, std::string> SemVer::parse(std::string_view s) {
    SemVer v;
    if (s.empty()) return std::unexpected("empty string, expected a semver version");
    auto major = parse_number(s, "major version number");
    if (!major) return std::unexpected(major.error());
    // The two failures get different messages: "1" ends the input, while "1x" reports an
    // unexpected 'x' after the major version number.
    if (s.empty() || s[0] != '.')
        return std::unexpected(s.empty() ? "unexpected end of input while parsing major version number"
                                         : std::string("unexpected character '") + s[0] + "' after major version number");
    s.remove_prefix(1);
    auto minor = parse_number(s, "minor version number");
    if (!minor) return std::unexpected(minor.error());
    if (s.empty() || s[0] != '.')
        return std::unexpected(s.empty() ? "unexpected end of input while parsing minor version number"
                                         : std::string("unexpected character '") + s[0] + "' after minor version number");
    s.remove_prefix(1);
    auto patch = parse_number(s, "patch version number");
    if (!patch) return std::unexpected(patch.error());
    v.major = *major;
    v.minor = *minor;
    v.patch = *patch;
    if (!s.empty() && s[0] == '-') {
        s.remove_prefix(1);
        // The pre-release part runs up to the first '+', or to the end when there is none, since
        // substr with npos takes the rest.
        std::size_t end = s.find('+');
        auto pre = parse_idents(s.substr(0, end), true);
        if (!pre) return std::unexpected(pre.error());
        v.pre = std::move(*pre);
        // Keeps the '+' in the view so the build check below sees it.
        s = end == std::string_view::npos ? std::string_view{} : s.substr(end);
    }
    if (!s.empty() && s[0] == '+') {
        s.remove_prefix(1);
        auto build = parse_idents(s, false);
        if (!build) return std::unexpected(build.error());
        v.build = std::move(*build);
        s = {};
    }
    if (!s.empty()) return std::unexpected(std::string("unexpected character '") + s[0] + "' after patch version number");
    return v;
}

// Rebuilds the text from the parts; a parsed version prints back unchanged, since numbers carry no
// leading zeros and identifiers are stored as read.
std::string SemVer::to_string() const {
    std::string out = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
    auto join = [&](char lead, const std::vector<std::string>& ids) {
        if (ids.empty()) return;
        out += lead;
        for (std::size_t i = 0; i < ids.size(); ++i) {
            if (i) out += '.';
            out += ids[i];
        }
    };
    join('-', pre);
    join('+', build);
    return out;
}

// Gives 1.0.0-alpha < 1.0.0. Build lists are compared last, so operator== treats 1.0.0+a and
// 1.0.0+b as different.
std::strong_ordering operator<=>(const SemVer& a, const SemVer& b) {
    if (auto c = a.major <=> b.major; c != 0) return c;
    if (auto c = a.minor <=> b.minor; c != 0) return c;
    if (auto c = a.patch <=> b.patch; c != 0) return c;
    if (a.pre.empty() != b.pre.empty())
        return a.pre.empty() ? std::strong_ordering::greater : std::strong_ordering::less;
    if (auto c = compare_list(a.pre, b.pre); c != 0) return c;
    if (a.build.empty() != b.build.empty())
        return a.build.empty() ? std::strong_ordering::less : std::strong_ordering::greater;
    return compare_list(a.build, b.build);
}

}  // namespace declaration
