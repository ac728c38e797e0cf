#include "shell/platform/linux/bridge_scheme.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "shell/bridge/transport.h"
#include "shell/platform/linux/main_loop.h"
#include "shell/platform/linux/page_origin.h"
#include "shell/platform/linux/scheme_response.h"

namespace platform::gtk {

namespace {

constexpr gsize kReadChunk = 1 << 20;
constexpr std::uint64_t kMaxReserve = 64u << 20;  // a Content-Length is a hint, not a promise

using HeaderList = std::vector<std::pair<std::string, std::string>>;

SchemeAnswer to_scheme_answer(const shell::Answer& answer) {
    SchemeAnswer out;
    out.headers = shell::answer_headers(answer, kAppOrigin);
    out.content_type = answer.content_type;
    out.body = answer.body;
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
        WebKitURISchemeRequest* request = request_;
        bool finished = finished_;
        post_to_main([request, finished] {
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

struct BodyRead {
    shell::Dispatcher* dispatcher;
    std::shared_ptr<PendingCall> call;
    GInputStream* stream = nullptr;
    std::string uri;
    std::string page_url;
    HeaderList headers;
    shell::Bytes body;
};

void deliver(std::unique_ptr<BodyRead> read) {
    auto decoded = shell::decode_bridge_request(read->uri, read->headers, std::move(read->body),
                                                read->page_url);
    auto call = read->call;
    if (!decoded) {
        shell::Answer bad{false, "application/json",
                          [&] {
                              std::string text = nlohmann::json(decoded.error()).dump();
                              return shell::Bytes(text.begin(), text.end());
                          }()};
        call->finish(to_scheme_answer(bad));
        return;
    }
    shell::Responder responder([call](shell::Answer answer) {
        post_to_main([call, answer = std::move(answer)] { call->finish(to_scheme_answer(answer)); });
    });
    read->dispatcher->dispatch(std::move(*decoded), std::move(responder));
}

void read_next(std::unique_ptr<BodyRead> read);

void on_chunk(GObject* source, GAsyncResult* result, gpointer data) {
    std::unique_ptr<BodyRead> read(static_cast<BodyRead*>(data));
    GError* error = nullptr;
    GBytes* chunk = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
    if (!chunk) {
        std::string text = error ? error->message : "unreadable request body";
        g_clear_error(&error);
        g_object_unref(read->stream);
        SchemeAnswer a = empty_answer(500);
        a.content_type = "text/plain";
        a.body.assign(text.begin(), text.end());
        read->call->finish(std::move(a));
        return;
    }
    gsize size = 0;
    const auto* bytes = static_cast<const std::uint8_t*>(g_bytes_get_data(chunk, &size));
    if (size == 0) {
        g_bytes_unref(chunk);
        g_object_unref(read->stream);
        read->stream = nullptr;
        deliver(std::move(read));
        return;
    }
    read->body.insert(read->body.end(), bytes, bytes + size);
    g_bytes_unref(chunk);
    read_next(std::move(read));
}

void read_next(std::unique_ptr<BodyRead> read) {
    GInputStream* stream = read->stream;
    g_input_stream_read_bytes_async(stream, kReadChunk, G_PRIORITY_DEFAULT, nullptr, on_chunk,
                                    read.release());
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
    auto call = std::make_shared<PendingCall>(request);
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    if (!method || std::string_view(method) != "POST") {
        call->finish(empty_answer(405));
        return;
    }
    auto read = std::make_unique<BodyRead>();
    read->dispatcher = static_cast<shell::Dispatcher*>(data);
    read->call = call;
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    read->uri = uri ? uri : "";
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        const char* page = webkit_web_view_get_uri(view);
        read->page_url = page ? page : "";
    }
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer list) {
                static_cast<HeaderList*>(list)->emplace_back(name, value);
            },
            &read->headers);
        goffset length = soup_message_headers_get_content_length(headers);
        if (length > 0)
            read->body.reserve(static_cast<std::size_t>(
                std::min<std::uint64_t>(static_cast<std::uint64_t>(length), kMaxReserve)));
    }
    read->stream = webkit_uri_scheme_request_get_http_body(request);
    if (!read->stream) {
        deliver(std::move(read));
        return;
    }
    read_next(std::move(read));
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
