/*
 * Turns a command's path text into a filesystem path. A URL must use the file scheme and name a
 * local absolute path, and any ".." component is refused. A relative path goes under the numbered
 * base directory when one was given.
 */
#include "shell/services/fs/path_argument.h"

#include <cctype>

#include "declaration/percent_decode.h"
#include "shell/services/path/base_directories.h"
#include "shell/services/path/path_text.h"

namespace services {

namespace {

// The scheme of a text that reads as a URL; a single letter is a drive, not a scheme.
std::optional<std::string> url_scheme(std::string_view text) {
    auto colon = text.find(':');
    // A colon at index 0 or 1 is no scheme, so "C:\data" stays a path.
    if (colon == std::string_view::npos || colon < 2) return std::nullopt;
    if (!std::isalpha(static_cast<unsigned char>(text[0]))) return std::nullopt;
    std::string scheme;
    for (std::size_t i = 0; i < colon; ++i) {
        auto c = static_cast<unsigned char>(text[i]);
        if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return std::nullopt;
        scheme += static_cast<char>(std::tolower(c));
    }
    return scheme;
}

std::expected<std::string, std::string> file_url_path(std::string_view url) {
    const std::string invalid = "URL is not a valid path";
    std::string_view rest = url.substr(url.find(':') + 1);
    if (rest.starts_with("//")) {
        rest.remove_prefix(2);
        auto slash = rest.find('/');
        if (slash == std::string_view::npos) return std::unexpected(invalid);
        std::string_view host = rest.substr(0, slash);
        if (!host.empty() && host != "localhost") return std::unexpected(invalid);
        rest.remove_prefix(slash);
    }
    if (!rest.starts_with('/')) return std::unexpected(invalid);
    rest = rest.substr(0, rest.find_first_of("?#"));
    return declaration::percent_decode(rest);
}

}  // namespace

std::expected<std::filesystem::path, std::string> resolve_path_argument(
    std::string_view text, std::optional<long long> base_dir, const platform::Dirs& dirs) {
    const std::string not_a_path = "URL is not a valid path";
    std::string p;
    const auto scheme = url_scheme(text);
    if (scheme) {
        if (*scheme != "file") return std::unexpected(not_a_path);
        auto decoded = file_url_path(text);
        if (!decoded) return std::unexpected(decoded.error());
        p = std::move(*decoded);
    } else {
        p = std::string(text);
    }
    // For a URL, the generic URL message replaces the reason.
    if (auto refused = path::nul_refusal(p)) return std::unexpected(scheme ? not_a_path : *refused);
    for (auto c : path::components(p))
        if (c == "..")
            return std::unexpected(std::string(
                "cannot traverse directory, rewrite the path without the use of `../`"));
    // An absolute path ignores base_dir. An unknown number, or a directory the Dirs cannot
    // resolve, gives "unknown path".
    if (base_dir && !path::is_absolute(p)) {
        auto which = path::base_directory_from_number(*base_dir);
        auto dir = which ? dirs.resolve(*which) : std::nullopt;
        if (!dir) return std::unexpected(std::string("unknown path"));
        return path::join({dir->string(), p});
    }
    return path::normalize(p);
}

}  // namespace services
