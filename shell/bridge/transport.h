#pragma once
// How a bridge call travels on Linux: POST bridge://localhost/<percent-encoded command key>,
// body = the raw arguments, headers carrying the callback ids and the key. Kept free of WebKit
// so it can be tested and fuzzed.
//
// How a request is finished (intake.h does it in this order):
// - without the bridge key: an empty 403, and nothing else about it is looked at;
// - refused (decode_bridge_request fails, or a body the bridge does not take): status 200 with
//   the error as a rejected call, so the page's promise rejects with it;
// - any answer: status 200, answer_headers(answer, "app://localhost") and the answer's body. A
//   call that no one answers still ends with an empty 403, so WebKit does not keep it open; the
//   page then sees no X-Bridge-Status and rejects.
#include <expected>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "shell/bridge/invoke_request.h"
#include "shell/bridge/responder.h"

namespace shell {

inline constexpr std::string_view kBridgeScheme = "bridge";
inline constexpr std::string_view kBridgeOrigin = "bridge://localhost";
inline constexpr std::string_view kCallbackHeader = "x-bridge-callback";
inline constexpr std::string_view kErrorHeader = "x-bridge-error";
inline constexpr std::string_view kKeyHeader = "x-bridge-key";
inline constexpr std::string_view kStatusHeader = "X-Bridge-Status";  // answer: "ok" | "error"

using RequestHeaders = std::vector<std::pair<std::string, std::string>>;

// headers: every request header, any letter case. origin_url: the calling page's URL.
std::expected<InvokeRequest, std::string> decode_bridge_request(std::string_view url,
                                                                const RequestHeaders& headers,
                                                                RawBytes body,
                                                                std::string origin_url);

// The command key the URL names (percent-decoded, UTF-8), or why it names none.
std::expected<std::string, std::string> command_from_url(std::string_view url);

// The bridge key the request presents: the one value of its key header; nothing when the header
// is missing or given more than once.
std::optional<std::string_view> presented_key(const RequestHeaders& headers);

// The media type of the request's Content-Type header, lower-cased and without parameters
// ("application/json; charset=utf-8" gives "application/json"); nothing without the header.
std::optional<std::string> body_media_type(const RequestHeaders& headers);

// Response headers for an answer, in order (CORS for the page origin, status, content type).
std::vector<std::pair<std::string, std::string>> answer_headers(const Answer& answer,
                                                                std::string_view page_origin);

}  // namespace shell
