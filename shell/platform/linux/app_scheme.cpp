/*
 * Serves the app scheme from the asset table. Each request's URI goes to answer_asset_request,
 * with kAppOrigin given for both origin arguments, and the answer is finished on the calling
 * thread. WebKit gets the table by address, so it must live as long as the context.
 */
#include "shell/platform/linux/app_scheme.h"

#include <string>

#include "declaration/asset_handler.h"
#include "shell/platform/linux/page_origin.h"
#include "shell/platform/linux/scheme_response.h"

namespace platform::gtk {

namespace {
void on_app_request(WebKitURISchemeRequest* request, gpointer data) {
    const auto& assets = *static_cast<const declaration::AssetTable*>(data);
    const char* uri = webkit_uri_scheme_request_get_uri(request);
    // A null URI is answered as an empty string, so the request is still finished.
    declaration::AssetAnswer a =
        declaration::answer_asset_request(assets, uri ? uri : "", kAppOrigin, kAppOrigin);
    finish_scheme_request(request, SchemeAnswer{a.status, std::move(a.headers),
                                                std::move(a.content_type), std::move(a.body)});
}
}  // namespace

void register_app_scheme(WebKitWebContext* context, const declaration::AssetTable& assets) {
    const std::string scheme(kAppScheme);
    webkit_web_context_register_uri_scheme(context, scheme.c_str(), on_app_request,
                                           const_cast<declaration::AssetTable*>(&assets), nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    // Secure, so the page is a secure context (crypto.randomUUID); CORS-enabled for module scripts.
    webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace platform::gtk
