/*
 * Chooses an asset's content type from its bytes, falling back to a fixed extension table.
 */
#include "declaration/content_type.h"

#include <utility>

#include "declaration/content_sniffer.h"

namespace declaration {

std::string_view content_type_by_extension(std::string_view path) {
    static constexpr std::pair<std::string_view, std::string_view> kTypes[] = {
        {"bin", "application/octet-stream"},
        {"css", "text/css"},
        {"less", "text/css"},
        {"sass", "text/css"},
        {"styl", "text/css"},
        {"csv", "text/csv"},
        {"html", "text/html"},
        {"ico", "image/vnd.microsoft.icon"},
        {"js", "text/javascript"},
        {"mjs", "text/javascript"},
        {"json", "application/json"},
        {"jsonld", "application/ld+json"},
        {"mp4", "video/mp4"},
        {"rtf", "application/rtf"},
        {"svg", "image/svg+xml"},
        {"txt", "text/plain"},
    };
    // The segment follows the last dot anywhere in the path: "/v1.2/app" yields "2/app", and a
    // path with no dot is compared whole.
    const std::size_t dot = path.rfind('.');
    const std::string_view segment = dot == std::string_view::npos ? path : path.substr(dot + 1);
    for (const auto& [ext, type] : kTypes)
        if (segment == ext) return type;
    // Anything unmatched, including a path with no extension, is answered as HTML.
    return "text/html";
}

std::string_view content_type_for(std::string_view path, std::span<const std::uint8_t> bytes) {
    // SVG skips sniffing, since its text could match the XML or HTML signatures first.
    if (!path.ends_with(".svg")) {
        if (const auto sniffed = sniff_content_type(bytes)) return *sniffed;
    }
    return content_type_by_extension(path);
}

}  // namespace declaration
