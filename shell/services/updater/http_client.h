#pragma once
// The HTTP client the updater talks to its endpoints and download addresses through.
#include <chrono>
#include <cstdint>
#include <expected>
#include <map>
#include <optional>
#include <span>
#include <string>
#include <utility>
#include <vector>

#include "shell/services/updater/exchange_bounds.h"
#include "shell/services/updater/proxy.h"

namespace updater {

struct HttpRequest {
    std::string url;
    std::vector<std::pair<std::string, std::string>> headers;
    std::optional<std::chrono::nanoseconds> timeout;  // none: no time limit
    std::optional<std::string> proxy;                 // explicit proxy; none: from the environment
    // A server too slow for these, from the connection to the body's last byte, ends the
    // request: "error sending request" while its head is not whole, else "request or response
    // body error".
    std::optional<ExchangeBounds> bounds;
    // Redirects are followed to https addresses only, and also to http ones when this is set
    // (the settings allow insecure transport).
    bool allow_http_redirects = false;
    bool accept_invalid_certs = false;
    bool accept_invalid_hostnames = false;
};

struct HttpHead {
    long status = 0;
    std::string url;  // the address that gave this answer, after redirects
    std::map<std::string, std::string> headers;  // lower-case names, last value wins
};

// Receives the final answer's head once, then its body piece by piece. Returning false stops
// the transfer; the request then ends without an error.
class HttpBodySink {
  public:
    virtual ~HttpBodySink() = default;
    virtual bool on_head(const HttpHead& head) = 0;
    virtual bool on_chunk(std::span<const std::uint8_t> chunk) = 0;
};

class HttpClient {
  public:
    virtual ~HttpClient() = default;
    // GET, following up to 10 redirects in a row. Fails with "error sending request for url
    // (...)", "error following redirect for url (...)" (too many, or to a refused scheme) or
    // "request or response body error for url (...)".
    virtual std::expected<HttpHead, std::string> get(const HttpRequest& request,
                                                     HttpBodySink& sink) = 0;
};

// "404 Not Found"
std::string status_text(long status);

}  // namespace updater
