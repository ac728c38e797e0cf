/*
 * Finds the script files an HTML page loads and builds content security policy hashes.
 * script_sources searches a lowercased copy for "<script" tags but reads src from the original
 * text, so values keep their case. attribute walks one tag's text as a sequence of names, each
 * with an optional equals sign and a quoted or bare value. csp_sha256 hashes with libsodium's
 * SHA-256 and wraps the standard base64 digest in the policy's quoting.
 */
#include "tools/embed-assets/script_sources.h"

#include <sodium.h>

#include <algorithm>
#include <cctype>
#include <optional>
#include <stdexcept>

namespace embed {
namespace {

std::string lower(std::string_view s) {
    std::string out(s);
    std::ranges::transform(out, out.begin(), [](unsigned char c) { return std::tolower(c); });
    return out;
}

bool space(char c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f';
}

// The value of attribute `name` inside one tag's text (between "<script" and ">").
std::optional<std::string> attribute(std::string_view tag, std::string_view name) {
    std::size_t i = 0;
    while (i < tag.size()) {
        while (i < tag.size() && (space(tag[i]) || tag[i] == '/')) ++i;
        const std::size_t name_start = i;
        while (i < tag.size() && !space(tag[i]) && tag[i] != '=' && tag[i] != '/') ++i;
        const std::string attr = lower(tag.substr(name_start, i - name_start));
        while (i < tag.size() && space(tag[i])) ++i;
        std::string value;
        if (i < tag.size() && tag[i] == '=') {
            ++i;
            while (i < tag.size() && space(tag[i])) ++i;
            if (i < tag.size() && (tag[i] == '"' || tag[i] == '\'')) {
                const char quote = tag[i++];
                // An unclosed quote takes the rest of the tag as the value.
                const std::size_t end = std::min(tag.find(quote, i), tag.size());
                value = std::string(tag.substr(i, end - i));
                i = end + 1;
            } else {
                const std::size_t start = i;
                while (i < tag.size() && !space(tag[i])) ++i;
                value = std::string(tag.substr(start, i - start));
            }
        }
        // The first match wins, so a later duplicate attribute is ignored.
        if (attr == name) return value;
        // Stepping past an empty name keeps the loop advancing when nothing else was consumed.
        if (attr.empty()) ++i;
    }
    return std::nullopt;
}

}  // namespace

std::vector<std::string> script_sources(std::string_view html) {
    std::vector<std::string> out;
    // Lowercasing maps each byte to one byte, so positions in text line up with positions in html.
    const std::string text = lower(html);
    std::size_t pos = 0;
    while ((pos = text.find("<script", pos)) != std::string::npos) {
        const std::size_t after = pos + 7;
        // The character after "<script" must be a space or '>', which rejects names such as
        // "<scripts". "<noscript" never matches at all, because find needs '<' directly before
        // "script".
        if (after < text.size() && !space(text[after]) && text[after] != '>') {
            pos = after;
            continue;
        }
        const std::size_t close = text.find('>', after);
        // A tag with no closing '>' ends the scan.
        if (close == std::string::npos) break;
        // A missing or empty src is skipped, so inline scripts add nothing.
        if (auto src = attribute(html.substr(after, close - after), "src"); src && !src->empty())
            out.push_back(*src);
        pos = close;
    }
    return out;
}

std::string csp_sha256(std::span<const std::uint8_t> bytes) {
    // libsodium must be initialised before hashing. The base64 buffer length from
    // sodium_base64_ENCODED_LEN includes the terminating NUL.
    if (sodium_init() < 0) throw std::runtime_error("libsodium failed to initialise");
    unsigned char digest[crypto_hash_sha256_BYTES];
    crypto_hash_sha256(digest, bytes.data(), bytes.size());
    char b64[sodium_base64_ENCODED_LEN(crypto_hash_sha256_BYTES, sodium_base64_VARIANT_ORIGINAL)];
    sodium_bin2base64(b64, sizeof b64, digest, sizeof digest, sodium_base64_VARIANT_ORIGINAL);
    return "'sha256-" + std::string(b64) + "'";
}

}  // namespace embed
