#include "shell/platform/linux/bridge_scheme.h"

#include <libsoup/soup.h>

#include <algorithm>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/bridge/body_parts.h"
#include "shell/bridge/text.h"
#include "shell/bridge/transport.h"
#include "shell/platform/linux/main_loop.h"
#include "shell/platform/linux/page_origin.h"
#include "shell/platform/linux/request_body.h"
#include "shell/platform/linux/scheme_response.h"

namespace platform::gtk {

namespace {

constexpr std::uint64_t kMaxReserve = 64u << 20;  // a Content-Length is a hint, not a promise

using HeaderList = std::vector<std::pair<std::string, std::string>>;

SchemeAnswer to_scheme_answer(shell::Answer answer) {
    SchemeAnswer out;
    out.headers = shell::answer_headers(answer, kAppOrigin);
    out.content_type = std::move(answer.content_type);
    out.body = std::move(answer.body);
    return out;
}

SchemeAnswer empty_answer(int status) {
    SchemeAnswer out;
    out.status = status;
    out.headers = {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
    return out;
}

// One call in flight. Whoever drops the last reference without an answer (a call the
// dispatcher refused to answer) still finishes the request, so WebKit never waits forever.
class PendingCall {
public:
    explicit PendingCall(WebKitURISchemeRequest* request)
        : request_(WEBKIT_URI_SCHEME_REQUEST(g_object_ref(request))) {}
    PendingCall(const PendingCall&) = delete;
    PendingCall& operator=(const PendingCall&) = delete;
    ~PendingCall() {
        // On the main thread with nothing posted waiting, at once; a worker's last reference
        // queues it.
        run_on_main([request = request_, finished = finished_] {
            if (!finished) finish_scheme_request(request, empty_answer(403));
            g_object_unref(request);
        });
    }
    // Main thread.
    void finish(SchemeAnswer answer) {
        if (finished_) return;
        finished_ = true;
        finish_scheme_request(request_, std::move(answer));
    }
    WebKitURISchemeRequest* request() const { return request_; }

private:
    WebKitURISchemeRequest* request_;
    bool finished_ = false;  // touched on the main thread only
};

struct CallInfo {
    std::string uri;
    std::string page_url;
    HeaderList headers;
};

// The call's promise rejects with this text.
void refuse(PendingCall& call, const std::string& error) {
    const std::string text = nlohmann::json(error).dump();
    call.finish(to_scheme_answer(
        shell::Answer{false, "application/json", shell::Bytes(text.begin(), text.end())}));
}

void deliver(shell::Dispatcher& dispatcher, std::shared_ptr<PendingCall> call, CallInfo info,
             shell::Bytes body) {
    auto decoded =
        shell::decode_bridge_request(info.uri, info.headers, std::move(body), info.page_url);
    if (!decoded) return refuse(*call, decoded.error());
    // An answer given on the main thread while nothing posted there still waits finishes the
    // request at once; one from a worker queues behind whatever was posted before it.
    shell::Responder responder([call](shell::Answer answer) {
        run_on_main([call, answer = std::move(answer)]() mutable {
            call->finish(to_scheme_answer(std::move(answer)));
        });
    });
    dispatcher.dispatch(std::move(*decoded), std::move(responder));
}

shell::PartedBodies& parted_bodies() {
    static shell::PartedBodies parts;  // main thread only
    return parts;
}

// A part that is not the last: taken, and the page sends the next one.
SchemeAnswer part_taken() {
    SchemeAnswer out;
    out.headers = {{"Access-Control-Allow-Origin", std::string(kAppOrigin)},
                   {"Access-Control-Expose-Headers", std::string(shell::kStatusHeader)},
                   {std::string(shell::kStatusHeader), "part"}};
    out.content_type = "text/plain";
    return out;
}

bool carries_key(const shell::Dispatcher& dispatcher, const HeaderList& headers) {
    for (const auto& [name, value] : headers)
        if (shell::ascii_lower(name) == shell::kKeyHeader) return dispatcher.accepts_key(value);
    return false;
}

// Takes over stream. The part's bytes go straight into the body's one buffer; the request with
// the last of them is the call.
void take_part(shell::Dispatcher& dispatcher, std::shared_ptr<PendingCall> call, CallInfo info,
               shell::BodyPart part, GInputStream* stream) {
    // Memory is only ever set aside for the page that holds the key.
    if (!carries_key(dispatcher, info.headers)) {
        if (stream) g_object_unref(stream);
        return call->finish(empty_answer(403));
    }
    auto buffer = parted_bodies().begin(part, shell::PartedBodies::Clock::now());
    if (!buffer || !stream) {
        if (stream) g_object_unref(stream);
        return refuse(*call, buffer ? "request body part without a body" : buffer.error());
    }
    read_request_part(
        stream, std::move(*buffer),
        [&dispatcher, call, info = std::move(info),
         part](std::expected<shell::PartBuffer, std::string> got) mutable {
            if (!got) return refuse(*call, got.error());
            if (got->filled < part.total) {
                parted_bodies().keep(part.upload, std::move(*got),
                                     shell::PartedBodies::Clock::now());
                return call->finish(part_taken());
            }
            deliver(dispatcher, std::move(call), std::move(info), std::move(got->bytes));
        });
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
    auto call = std::make_shared<PendingCall>(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::string_view(method) != "POST") {
        call->finish(empty_answer(405));
        return;
    }
    auto& dispatcher = *static_cast<shell::Dispatcher*>(data);
    CallInfo info;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    info.uri = uri ? uri : "";
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        const char* page = webkit_web_view_get_uri(view);
        info.page_url = page ? page : "";
    }
    std::size_t length = 0;
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer list) {
                static_cast<HeaderList*>(list)->emplace_back(name, value);
            },
            &info.headers);
        goffset announced = soup_message_headers_get_content_length(headers);
        if (announced > 0)
            length = static_cast<std::size_t>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(announced), kMaxReserve));
    }
    GInputStream* stream = webkit_uri_scheme_request_get_http_body(request);
    auto part = shell::body_part(info.headers);
    if (!part) {
        if (stream) g_object_unref(stream);
        return refuse(*call, part.error());
    }
    if (*part) return take_part(dispatcher, std::move(call), std::move(info), **part, stream);
    if (!stream) {
        deliver(dispatcher, std::move(call), std::move(info), {});
        return;
    }
    read_request_body(stream, length,
                      [&dispatcher, call, info = std::move(info)](
                          std::expected<shell::Bytes, std::string> body) mutable {
                          if (!body) {
                              SchemeAnswer a = empty_answer(500);
                              a.content_type = "text/plain";
                              a.body.assign(body.error().begin(), body.error().end());
                              call->finish(std::move(a));
                              return;
                          }
                          deliver(dispatcher, std::move(call), std::move(info), std::move(*body));
                      });
}

}  // namespace

void register_bridge_scheme(WebKitWebContext* context, shell::Dispatcher& dispatcher) {
    const std::string scheme(shell::kBridgeScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_bridge_request, &dispatcher,
                                           nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace platform::gtk
