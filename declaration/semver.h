#pragma once
#include <compare>
#include <cstdint>
#include <expected>
#include <string>
#include <string_view>
#include <vector>

namespace declaration {

// A semantic version: major.minor.patch[-pre.release][+build.meta].
struct SemVer {
    std::uint64_t major = 0, minor = 0, patch = 0;
    std::vector<std::string> pre;    // dot-separated pre-release identifiers
    std::vector<std::string> build;  // dot-separated build identifiers

    // Errors read like "unexpected end of input while parsing minor version number".
    static std::expected<SemVer, std::string> parse(std::string_view text);
    std::string to_string() const;

    // Precedence: numbers, then pre-release (none ranks above any), then build (none lowest).
    friend std::strong_ordering operator<=>(const SemVer& a, const SemVer& b);
    friend bool operator==(const SemVer& a, const SemVer& b) { return (a <=> b) == 0; }
};

}  // namespace declaration
