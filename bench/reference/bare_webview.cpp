// The web view's own limit: a window, a web view with default settings and one custom scheme
// that serves the built front end from memory. The path "/noop" answers an empty body at once:
// the cheapest request a page can make of its host.
#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include <cstring>
#include <string_view>

#include "bench/reference/plain_files.h"

namespace {

// The choice rests on the suffix alone, and any other suffix, or none, gets
// application/octet-stream. It is called with the found file's own path, so a route answered by
// the index page is typed text/html.
const char* content_type(std::string_view path) {
    auto ends = [&](std::string_view tail) { return path.ends_with(tail); };
    if (ends(".html")) return "text/html";
    if (ends(".js")) return "text/javascript";
    if (ends(".css")) return "text/css";
    if (ends(".woff2")) return "font/woff2";
    if (ends(".png")) return "image/png";
    return "application/octet-stream";
}

// One pass over the list: an exact match returns at once, while /index.html is remembered along
// the way. An unknown path such as /Calendar therefore gets the index page.
const bench::PlainFile* find(std::string_view path) {
    const bench::PlainFile* index = nullptr;
    for (const auto& file : bench::plain_files()) {
        if (file.path == path) return &file;
        if (file.path == "/index.html") index = &file;
    }
    return index;  // every route of the front end loads the same page
}

// The stream reads the bytes in place and is given no destroy function, so the data must outlive
// the response; both callers pass static bytes. The type is set on the response and again as a
// Content-Type header. Both references are released only after the request is finished.
void answer(WebKitURISchemeRequest* request, const void* data, gsize size, const char* type) {
    GInputStream* body = g_memory_input_stream_new_from_data(data, static_cast<gssize>(size), nullptr);
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, static_cast<gint64>(size));
    webkit_uri_scheme_response_set_content_type(response, type);
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    soup_message_headers_append(headers, "Content-Type", type);
    webkit_uri_scheme_response_set_http_headers(response, headers);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

void on_app_request(WebKitURISchemeRequest* request, gpointer) {
    const std::string_view path = webkit_uri_scheme_request_get_path(request);
    // This is checked before the file lookup, so the no-op round trip costs no search.
    if (path == "/noop") {
        answer(request, "", 0, "text/plain");
        return;
    }
    const bench::PlainFile* file = find(path);
    answer(request, file->data, file->size, content_type(file->path));
}

}  // namespace

int main(int argc, char** argv) {
    gtk_init(&argc, &argv);
    WebKitWebContext* context = webkit_web_context_get_default();
    webkit_web_context_register_uri_scheme(context, "app", on_app_request, nullptr, nullptr);
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
    webkit_security_manager_register_uri_scheme_as_secure(security, "app");
    webkit_security_manager_register_uri_scheme_as_cors_enabled(security, "app");

    GtkWidget* window = gtk_window_new(GTK_WINDOW_TOPLEVEL);
    gtk_window_set_default_size(GTK_WINDOW(window), 800, 600);
    GtkWidget* view = webkit_web_view_new_with_context(context);
    gtk_container_add(GTK_CONTAINER(window), view);
    g_signal_connect(window, "destroy", G_CALLBACK(gtk_main_quit), nullptr);
    webkit_web_view_load_uri(WEBKIT_WEB_VIEW(view), "app://localhost/");
    gtk_widget_show_all(window);
    gtk_main();
    return 0;
}
