/*
 * Turns a description of a bridge request (URL, header list, body) into an InvokeRequest, and
 * builds the headers of its answer. Header names are compared lower-cased, so any letter case
 * matches. The bridge headers are taken apart from the others, which pass on to the service. The
 * callback and error ids must both be present as plain 32-bit decimals. Only a body declared as
 * application/json is parsed; any other stays raw bytes.
 */
#include "shell/bridge/transport.h"

#include <optional>

#include "declaration/percent_decode.h"
#include "shell/bridge/body_parts.h"
#include "shell/bridge/page_json.h"
#include "shell/bridge/text.h"

namespace shell {
namespace {

// "application/json; charset=utf-8" -> "application/json"
std::string media_type(std::string_view content_type) {
    // Takes what comes before the first ';', trimmed and lower-cased: " Text/HTML ; q" gives
    // "text/html"; without a ';' the whole value is kept.
    auto t = trim(content_type.substr(0, content_type.find(';')));
    return ascii_lower(t);
}

}  // namespace

// The command key is the URL's path after the host, without query or fragment.
std::expected<std::string, std::string> command_from_url(std::string_view url) {
    auto scheme_end = url.find("://");
    if (scheme_end == std::string_view::npos) return std::unexpected("bridge URL without scheme");
    auto rest = url.substr(scheme_end + 3);
    auto slash = rest.find('/');
    if (slash == std::string_view::npos) return std::unexpected("bridge URL without command");
    auto path = rest.substr(slash + 1);
    path = path.substr(0, path.find_first_of("?#"));
    auto cmd = declaration::strict_percent_decode(path);
    if (!cmd) return std::unexpected("bridge URL has a malformed percent escape");
    if (cmd->empty()) return std::unexpected("bridge URL without command");
    // Checked after decoding, since escapes can produce any bytes.
    if (!is_valid_utf8(*cmd)) return std::unexpected("command key is not valid UTF-8");
    return *cmd;
}

std::optional<std::string_view> presented_key(const RequestHeaders& headers) {
    std::optional<std::string_view> key;
    for (const auto& [name, value] : headers) {
        if (ascii_lower(name) != kKeyHeader) continue;
        // A second key header makes the key absent rather than picking one, so the result never
        // depends on which of two values is taken.
        if (key) return std::nullopt;
        key = value;
    }
    return key;
}

std::optional<std::string> body_media_type(const RequestHeaders& headers) {
    // When Content-Type appears more than once, the last one counts.
    std::optional<std::string> type;
    for (const auto& [name, value] : headers)
        if (ascii_lower(name) == "content-type") type = media_type(value);
    return type;
}

std::expected<InvokeRequest, std::string> decode_bridge_request(std::string_view url,
                                                                const RequestHeaders& headers,
                                                                RawBytes body,
                                                                std::string origin_url) {
    InvokeRequest req;
    auto cmd = command_from_url(url);
    if (!cmd) return std::unexpected(cmd.error());
    req.cmd = std::move(*cmd);
    req.origin_url = std::move(origin_url);

    std::optional<std::string> callback, error, content_type;
    for (const auto& [raw_name, value] : headers) {
        std::string name = ascii_lower(raw_name);
        // The bridge header constants are lower-case, so comparing them with the lower-cased name
        // accepts any letter case.
        if (name == kCallbackHeader)
            callback = value;
        else if (name == kErrorHeader)
            error = value;
        else if (name == kKeyHeader)
            req.key = value;
        else if (name == "content-type")
            content_type = value;
        else if (name == kBodyPartHeader)
            continue;  // the parts are gathered before the call is decoded
        else {
            // Only headers passed on in req.headers must be valid UTF-8; a repeated name keeps its
            // last value.
            if (!is_valid_utf8(value))
                return std::unexpected("header " + name + " is not valid UTF-8");
            req.headers[name] = value;
        }
    }

    // Both ids go through the same checks. A missing header, or anything parse_u32 refuses (a
    // sign, spaces, more than 32 bits), fails the whole request, naming the header.
    for (auto [text, target, header] : {std::tuple{&callback, &req.callback, kCallbackHeader},
                                        std::tuple{&error, &req.error, kErrorHeader}}) {
        if (!*text) return std::unexpected("missing header " + std::string(header));
        auto id = parse_u32(**text);
        if (!id)
            return std::unexpected("header " + std::string(header) +
                                   " is not a callback id: " + **text);
        *target = *id;
    }

    // The media type decides, so "application/json; charset=utf-8" is parsed too; JSON text sent
    // under another type stays raw.
    if (content_type && media_type(*content_type) == "application/json") {
        const auto bytes = view(body);
        auto parsed = parse_page_json(
            std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()));
        if (!parsed)
            return std::unexpected(parsed.error() == PageJsonError::TooDeep
                                       ? "request body is " + too_deep_reason()
                                       : std::string("request body is not valid JSON"));
        req.body = std::move(*parsed);
    } else {
        // Without a JSON type the raw body moves in unchanged, whichever alternative of RawBytes
        // it holds.
        std::visit([&](auto& raw) { req.body = std::move(raw); }, body);
    }
    return req;
}

std::vector<std::pair<std::string, std::string>> answer_headers(const Answer& answer,
                                                                std::string_view page_origin) {
    // The page origin is echoed for CORS, and the status header is exposed so that script on that
    // origin may read it.
    return {
        {"Access-Control-Allow-Origin", std::string(page_origin)},
        {"Access-Control-Expose-Headers", std::string(kStatusHeader)},
        {std::string(kStatusHeader), answer.ok ? "ok" : "error"},
        {"Content-Type", answer.content_type},
    };
}

}  // namespace shell
