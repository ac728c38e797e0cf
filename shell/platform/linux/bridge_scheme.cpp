#include "shell/platform/linux/bridge_scheme.h"

#include <libsoup/soup.h>

#include <memory>
#include <string>
#include <utility>

#include "shell/bridge/intake.h"
#include "shell/platform/linux/main_loop.h"
#include "shell/platform/linux/page_origin.h"
#include "shell/platform/linux/request_body.h"
#include "shell/platform/linux/scheme_response.h"

namespace platform::gtk {

namespace {

// One request in flight. Whoever drops the last reference without an answer (a call the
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
            if (!finished) {
                SchemeAnswer dropped;
                dropped.status = 403;
                dropped.headers = {{"Access-Control-Allow-Origin", std::string(kAppOrigin)}};
                finish_scheme_request(request, std::move(dropped));
            }
            g_object_unref(request);
        });
    }
    // Main thread.
    void finish(SchemeAnswer answer) {
        if (finished_) return;
        finished_ = true;
        finish_scheme_request(request_, std::move(answer));
    }

  private:
    WebKitURISchemeRequest* request_;
    bool finished_ = false;  // touched on the main thread only
};

shell::RequestHead request_head(WebKitURISchemeRequest* request) {
    shell::RequestHead head;
    const char* method = webkit_uri_scheme_request_get_http_method(request);
    head.method = method ? method : "";
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    head.url = uri ? uri : "";
    if (WebKitWebView* view = webkit_uri_scheme_request_get_web_view(request)) {
        const char* page = webkit_web_view_get_uri(view);
        head.page_url = page ? page : "";
    }
    if (SoupMessageHeaders* headers = webkit_uri_scheme_request_get_http_headers(request)) {
        soup_message_headers_foreach(
            headers,
            [](const char* name, const char* value, gpointer list) {
                static_cast<shell::RequestHeaders*>(list)->emplace_back(name, value);
            },
            &head.headers);
    }
    return head;
}

void on_bridge_request(WebKitURISchemeRequest* request, gpointer data) {
    auto& intake = *static_cast<std::shared_ptr<shell::BridgeIntake>*>(data);
    auto call = std::make_shared<PendingCall>(request);
    // An answer given on the main thread while nothing posted there still waits finishes the
    // request at once; one from a worker queues behind whatever was posted before it.
    shell::ReplySink reply = [call](shell::HttpReply r) {
        run_on_main([call, r = std::move(r)]() mutable {
            call->finish(SchemeAnswer{r.status, std::move(r.headers), std::move(r.content_type),
                                      std::move(r.body)});
        });
    };
    intake->take(request_head(request), std::make_unique<SchemeRequestBody>(request),
                 std::move(reply));
}

}  // namespace

void register_bridge_scheme(WebKitWebContext* context, shell::Dispatcher& dispatcher) {
    const std::string scheme(shell::kBridgeScheme);
    auto* intake = new std::shared_ptr<shell::BridgeIntake>(std::make_shared<shell::BridgeIntake>(
        dispatcher,
        [](std::chrono::milliseconds delay, std::function<void()> fire) {
            post_to_main_after(delay, std::move(fire));
        },
        std::string(kAppOrigin)));
    webkit_web_context_register_uri_scheme(
        context, scheme.c_str(), on_bridge_request, intake,
        [](gpointer data) { delete static_cast<std::shared_ptr<shell::BridgeIntake>*>(data); });
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace platform::gtk
