#pragma once
// Lexical path operations with "/" as the separator; nothing here touches the disk.
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace services::path {

// "." components dropped, ".." removes the component before it (kept at the start of a relative
// path, dropped at the root), the root kept; an empty result is ".".
std::string normalize(std::string_view p);

// Every element that is not empty and does not end in "/" gets one appended; the concatenation
// is then normalised.
std::string join(const std::vector<std::string>& parts);

bool is_absolute(std::string_view p);
std::string dirname(std::string_view p);
std::string basename(std::string_view p);
// The extension of the last component without its dot; empty when it has none.
std::string extname(std::string_view p);

// The system ends a path at its first NUL, so a path that holds one would reach another file than
// the one it names. Nothing when `p` holds none; else the refusal "<what> must not contain a NUL
// character". Every service runs its path arguments through this before it touches anything.
std::optional<std::string> nul_refusal(std::string_view p, std::string_view what = "path");

// Splits on "/", leaving out empty components.
std::vector<std::string_view> components(std::string_view p);

}  // namespace services::path
