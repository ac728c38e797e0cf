/*
 * Performs an HTTP GET through libcurl and follows redirects itself, one hop at a time, so each
 * hop's scheme, proxy and credentials are decided before anything is sent to it. Transfer holds
 * the per-hop state shared by the header, body and progress callbacks: the parsed head, the
 * status, whether the sink stopped, and any redirect target. The header callback aborts a redirect
 * as soon as its head ends. get then resolves the Location, drops credential headers when the
 * origin changes, and loops. An optional ExchangeWatch and an overall deadline bound the whole
 * chain.
 */
#include "shell/services/updater/curl_http_client.h"

#include <curl/curl.h>

#include <algorithm>
#include <cctype>
#include <memory>
#include <mutex>

#include "shell/services/updater/url.h"

namespace updater {
namespace {

using Clock = std::chrono::steady_clock;

// Deleters for unique_ptr, so the easy handle and the header list are freed on every return path.
struct EasyCloser {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListCloser {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};
using HeaderList = std::unique_ptr<curl_slist, ListCloser>;

// Only these statuses, and only with a Location header, are followed; 300 and 304 end up as final
// answers.
bool is_redirect(long s) {
    return s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
}

std::string lower(std::string s) {
    for (auto& c : s) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return s;
}

// Credentials stay with the origin they were written for.
bool is_sensitive_header(const std::string& name) {
    const std::string n = lower(name);
    return n == "authorization" || n == "proxy-authorization" || n == "cookie" ||
           n == "www-authenticate";
}

// One request of the chain of redirects: the state the callbacks keep.
struct Transfer {
    CURL* curl = nullptr;
    HttpBodySink* sink = nullptr;
    // Spans every hop of the chain: a slow redirect counts against the same bounds.
    std::optional<ExchangeWatch> watch;

    HttpHead head;
    long status = 0;               // of the response whose headers are being read
    bool final_head_seen = false;  // a head that is neither informational nor a redirect ended
    bool head_delivered = false;
    bool stopped = false;
    std::optional<std::string> location;  // set when the head of a redirect has ended

    // Called before each hop, so no part of the previous response's head carries over into the
    // next.
    void start(const std::string& url) {
        head = HttpHead{};
        head.url = url;
        status = 0;
        final_head_seen = head_delivered = stopped = false;
        location.reset();
    }

    void received(std::size_t bytes) {
        if (watch) watch->received(bytes);
    }

    // Hands the head to the sink at most once per hop, with the status libcurl reports. A refusal
    // sets stopped, so get can tell the sink's own stop from a failed transfer.
    bool deliver_head() {
        if (head_delivered) return true;
        head_delivered = true;
        curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &head.status);
        if (!sink->on_head(head)) stopped = true;
        return !stopped;
    }
};

std::string trim(std::string s) {
    auto not_space = [](unsigned char c) { return !std::isspace(c); };
    while (!s.empty() && !not_space(static_cast<unsigned char>(s.back()))) s.pop_back();
    std::size_t i = 0;
    while (i < s.size() && !not_space(static_cast<unsigned char>(s[i]))) ++i;
    return s.substr(i);
}

// libcurl calls this once per header line, status lines included, for informational, redirect and
// final responses alike.
std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->received(size * n);
    std::string line(data, size * n);
    // A status line starts a new head and drops the headers of any earlier 1xx response on this
    // hop. "HTTP/1.1 302 Found" gives status 302.
    if (line.starts_with("HTTP/")) {
        t->head.headers.clear();
        auto sp = line.find(' ');
        t->status = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
        return size * n;
    }
    line = trim(std::move(line));
    if (line.empty()) {
        // The blank line that ends a 1xx head, with a status below 200, is passed over so that the
        // real head can follow.
        if (t->status >= 200) {
            auto location = t->head.headers.find("location");
            if (is_redirect(t->status) && location != t->head.headers.end()) {
                // The redirect's body is not wanted: end this request and follow it.
                t->location = location->second;
                // Returning a count other than the one given makes libcurl end the transfer with a
                // write error. get treats that as a redirect because location is set.
                return 0;
            }
            t->final_head_seen = true;
            if (t->watch) t->watch->head_done();
        }
        return size * n;
    }
    // Names are lowered so lookups such as "location" match any case. A repeated header keeps its
    // last value, and lines without a colon are ignored.
    if (auto colon = line.find(':'); colon != std::string::npos)
        t->head.headers[lower(line.substr(0, colon))] = trim(line.substr(colon + 1));
    return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    t->received(size * n);
    // The head is delivered with the first body chunk. For an empty body, get delivers it after
    // perform returns.
    if (!t->deliver_head()) return 0;
    if (!t->sink->on_chunk({reinterpret_cast<const std::uint8_t*>(data), size * n})) {
        t->stopped = true;
        return 0;
    }
    return size * n;
}

// Called by libcurl at least about once a second, also while nothing arrives.
int on_progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    auto* t = static_cast<Transfer*>(user);
    // A non-zero return aborts the transfer. watch is always set here, because this callback is
    // installed only when it exists.
    return t->watch->keeps_going(Clock::now()) ? 0 : 1;
}

// curl_global_init runs once per process, on the first get.
void global_init() {
    static std::once_flag once;
    std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

}  // namespace

CurlHttpClient::CurlHttpClient(std::optional<std::filesystem::path> extra_ca, EnvLookup env)
    : extra_ca_(std::move(extra_ca)), env_(std::move(env)) {}

std::expected<HttpHead, std::string> CurlHttpClient::get(const HttpRequest& request,
                                                         HttpBodySink& sink) {
    global_init();
    // A URL that fails to parse is kept as bare text with an empty scheme and origin, and the
    // request is still attempted with it.
    Url url{"", request.url, ""};
    if (auto parsed = parse_absolute_url(request.url)) url = std::move(*parsed);

    Transfer t;
    t.sink = &sink;
    if (request.bounds) t.watch.emplace(*request.bounds, Clock::now());
    t.head.url = url.text;
    auto failure = [&](const char* kind) {
        return std::unexpected(std::string(kind) + " for url (" + t.head.url + ")");
    };

    std::unique_ptr<CURL, EasyCloser> curl(curl_easy_init());
    if (!curl) return failure("error sending request");
    CURL* c = curl.get();
    t.curl = c;

    // Restricts every hop, the first one included, to http and https.
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    // Redirects are followed here, hop by hop, so that each hop gets its own proxy and its
    // scheme is judged before anything is sent to it.
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 0L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    // NOSIGNAL stops libcurl from using process-wide signals for its timeouts.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SUPPRESS_CONNECT_HEADERS, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
    // A value of 2 checks the host name against the certificate; 0 turns that check off.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.accept_invalid_hostnames ? 0L : 2L);
    // Added on top of the system store: the system's certificate folder stays in use.
    if (extra_ca_) curl_easy_setopt(c, CURLOPT_CAINFO, extra_ca_->c_str());
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);
    if (t.watch) {
        curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
        curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, on_progress);
        curl_easy_setopt(c, CURLOPT_XFERINFODATA, &t);
    }
    std::optional<Clock::time_point> deadline;
    // The timeout covers the whole chain of redirects, and each hop gets only the time that is
    // left.
    if (request.timeout)
        deadline = Clock::now() + std::chrono::ceil<Clock::duration>(*request.timeout);

    auto headers = request.headers;
    // headers is a copy, so credentials can be removed on an origin change without touching the
    // caller's request.
    for (int redirects = 0;;) {
        t.start(url.text);
        HeaderList list;
        for (const auto& [name, value] : headers) {
            std::string line = name + ": " + value;
            // If the append fails, list still owns the nodes built so far and frees them. On
            // success, next heads the same grown list, so the old pointer is released rather than
            // freed twice.
            curl_slist* next = curl_slist_append(list.get(), line.c_str());
            if (!next) return failure("error sending request");
            (void)list.release();
            list.reset(next);
        }
        // Always set a proxy value, even an empty one: libcurl would otherwise read the
        // environment itself, with rules of its own.
        ProxySettings proxy =
            request.proxy ? ProxySettings{*request.proxy, {}} : proxy_from_env(url.scheme, env_);
        curl_easy_setopt(c, CURLOPT_URL, url.text.c_str());
        curl_easy_setopt(c, CURLOPT_HTTPHEADER, list.get());
        curl_easy_setopt(c, CURLOPT_PROXY, proxy.proxy.c_str());
        curl_easy_setopt(c, CURLOPT_NOPROXY,
                         proxy.no_proxy.empty() ? nullptr : proxy.no_proxy.c_str());
        if (deadline) {
            // Rounded up and kept at 1 ms or more, because 0 would tell libcurl to wait forever.
            auto left = std::chrono::ceil<std::chrono::milliseconds>(*deadline - Clock::now());
            curl_easy_setopt(c, CURLOPT_TIMEOUT_MS,
                             static_cast<long>(std::max<long>(left.count(), 1)));
        }

        CURLcode rc = curl_easy_perform(c);
        // A write error with location set comes from the header callback's own abort, not from a
        // failure.
        if (t.location && (rc == CURLE_OK || rc == CURLE_WRITE_ERROR)) {
            // Once kMaxRedirects hops have been followed, the next Location fails the request.
            if (++redirects > kMaxRedirects) return failure("error following redirect");
            auto next = resolve_url(url.text, *t.location);
            if (!next) return failure("error following redirect");
            const bool allowed =
                next->scheme == "https" || (next->scheme == "http" && request.allow_http_redirects);
            if (!allowed) return failure("error following redirect");
            // Authorization, cookie and similar headers are dropped for the rest of the chain once
            // it leaves an origin, even if a later hop returns to that origin.
            if (next->origin != url.origin)
                std::erase_if(headers, [](const auto& h) { return is_sensitive_header(h.first); });
            url = std::move(*next);
            continue;
        }
        // A write error caused by the sink's own refusal is a normal end: the sink has what it
        // wanted, and the head is returned with its status.
        if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stopped)) {
            t.deliver_head();
            return t.head;
        }
        // If a final head had already arrived, the failure came during the body; otherwise no
        // usable answer was received at all.
        if (t.final_head_seen || t.head_delivered) return failure("request or response body error");
        return failure("error sending request");
    }
}

}  // namespace updater
