/*
 * Turns a SchemeAnswer into a WebKit scheme response. The body moves into a heap vector that a
 * GBytes frees, and a memory stream over those bytes becomes the response. The status, content
 * type and headers are set before the request is finished.
 */
#include "shell/platform/linux/scheme_response.h"

#include <strings.h>

#include <libsoup/soup.h>

namespace platform::gtk {

namespace {
bool has_header(const SchemeAnswer& a, const char* name) {
    for (const auto& [k, v] : a.headers)
        if (strcasecmp(k.c_str(), name) == 0) return true;
    return false;
}

// Statuses outside this list get a null reason phrase.
const char* reason_phrase(int status) {
    switch (status) {
        case 200: return "OK";
        case 403: return "Forbidden";
        case 404: return "Not Found";
        case 405: return "Method Not Allowed";
        case 500: return "Internal Server Error";
        default: return nullptr;
    }
}
}  // namespace

void finish_scheme_request(WebKitURISchemeRequest* request, SchemeAnswer answer) {
    // The stream owns the bytes: WebKit may read it after this function returns.
    auto* body = new std::vector<std::uint8_t>(std::move(answer.body));
    // The free function deletes the vector when the last GBytes reference goes. After the unref
    // below, the stream holds that reference.
    GBytes* bytes = g_bytes_new_with_free_func(
        body->data(), body->size(),
        [](gpointer p) { delete static_cast<std::vector<std::uint8_t>*>(p); }, body);
    GInputStream* stream = g_memory_input_stream_new_from_bytes(bytes);
    const auto length = static_cast<gint64>(g_bytes_get_size(bytes));
    g_bytes_unref(bytes);

    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(stream, length);
    g_object_unref(stream);
    webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                          reason_phrase(answer.status));
    if (!answer.content_type.empty())
        webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());

    // Without an explicit Content-Type header the page reads a null content type.
    SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    for (const auto& [name, value] : answer.headers)
        soup_message_headers_append(headers, name.c_str(), value.c_str());
    // has_header compares with strcasecmp, so a caller's "content-type" header also counts and no
    // second header is added.
    if (!answer.content_type.empty() && !has_header(answer, "Content-Type"))
        soup_message_headers_append(headers, "Content-Type", answer.content_type.c_str());
    webkit_uri_scheme_response_set_http_headers(response, headers);  // takes the headers

    webkit_uri_scheme_request_finish_with_response(request, response);
    // The response's own reference is dropped once the request has been finished with it.
    g_object_unref(response);
}

}  // namespace platform::gtk
