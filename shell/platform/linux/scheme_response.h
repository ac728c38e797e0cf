#pragma once
// Finishes a custom-scheme request with a status, headers and an owned body.
#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include <webkit2/webkit2.h>

namespace platform::gtk {

struct SchemeAnswer {
    int status = 200;
    std::vector<std::pair<std::string, std::string>> headers;
    std::string content_type;  // also sent as a Content-Type header when not in headers
    std::vector<std::uint8_t> body;
};

// Main thread only.
void finish_scheme_request(WebKitURISchemeRequest* request, SchemeAnswer answer);

}  // namespace platform::gtk
