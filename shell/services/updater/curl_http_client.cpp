#include "shell/services/updater/curl_http_client.h"

#include <curl/curl.h>

#include <cctype>
#include <memory>
#include <mutex>

#include "shell/services/updater/url.h"

namespace updater {
namespace {

struct EasyCloser {
    void operator()(CURL* c) const { curl_easy_cleanup(c); }
};
struct ListCloser {
    void operator()(curl_slist* l) const { curl_slist_free_all(l); }
};

bool is_redirect(long s) {
    return s == 301 || s == 302 || s == 303 || s == 307 || s == 308;
}

struct Transfer {
    CURL* curl = nullptr;
    HttpBodySink* sink = nullptr;
    HttpHead head;
    long status = 0;               // of the response whose headers are being read
    bool final_head_seen = false;  // a non-informational, non-redirect head has ended
    bool head_delivered = false;
    bool stopped = false;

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

std::size_t on_header(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    std::string line(data, size * n);
    if (line.starts_with("HTTP/")) {
        t->head.headers.clear();
        auto sp = line.find(' ');
        t->status = sp == std::string::npos ? 0 : std::atol(line.c_str() + sp + 1);
        return size * n;
    }
    line = trim(std::move(line));
    if (line.empty()) {
        if (t->status >= 200 && !is_redirect(t->status)) t->final_head_seen = true;
        return size * n;
    }
    if (auto colon = line.find(':'); colon != std::string::npos) {
        std::string name = line.substr(0, colon);
        for (auto& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        t->head.headers[name] = trim(line.substr(colon + 1));
    }
    return size * n;
}

std::size_t on_body(char* data, std::size_t size, std::size_t n, void* user) {
    auto* t = static_cast<Transfer*>(user);
    if (!t->deliver_head()) return 0;
    if (!t->sink->on_chunk({reinterpret_cast<const std::uint8_t*>(data), size * n})) {
        t->stopped = true;
        return 0;
    }
    return size * n;
}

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
    std::string url_text = request.url;
    std::string scheme;
    if (auto parsed = parse_absolute_url(request.url)) {
        url_text = parsed->text;
        scheme = parsed->scheme;
    }
    auto sending_error = [&](const char* kind, CURL* c) {
        const char* effective = nullptr;
        if (c) curl_easy_getinfo(c, CURLINFO_EFFECTIVE_URL, &effective);
        return std::string(kind) + " for url (" + (effective && *effective ? effective : url_text) +
               ")";
    };

    std::unique_ptr<CURL, EasyCloser> curl(curl_easy_init());
    if (!curl) return std::unexpected(sending_error("error sending request", nullptr));
    CURL* c = curl.get();

    std::unique_ptr<curl_slist, ListCloser> headers;
    for (const auto& [name, value] : request.headers) {
        std::string line = name + ": " + value;
        curl_slist* next = curl_slist_append(headers.get(), line.c_str());
        if (!next) return std::unexpected(sending_error("error sending request", nullptr));
        (void)headers.release();
        headers.reset(next);
    }

    // Always set a proxy value, even an empty one: libcurl would otherwise read the
    // environment itself, with rules of its own.
    ProxySettings proxy =
        request.proxy ? ProxySettings{*request.proxy, {}} : proxy_from_env(scheme, env_);

    Transfer t;
    t.curl = c;
    t.sink = &sink;
    curl_easy_setopt(c, CURLOPT_URL, url_text.c_str());
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, 10L);
    curl_easy_setopt(c, CURLOPT_USERAGENT, kUserAgent);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(c, CURLOPT_PROXY, proxy.proxy.c_str());
    curl_easy_setopt(c, CURLOPT_NOPROXY, proxy.no_proxy.empty() ? nullptr : proxy.no_proxy.c_str());
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, request.accept_invalid_certs ? 0L : 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, request.accept_invalid_hostnames ? 0L : 2L);
    // Added on top of the system store: the system's certificate folder stays in use.
    if (extra_ca_) curl_easy_setopt(c, CURLOPT_CAINFO, extra_ca_->c_str());
    if (request.timeout) {
        auto ms = std::chrono::ceil<std::chrono::milliseconds>(*request.timeout).count();
        curl_easy_setopt(c, CURLOPT_TIMEOUT_MS, static_cast<long>(ms > 0 ? ms : 1));
    }
    curl_easy_setopt(c, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(c, CURLOPT_HEADERDATA, &t);
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, on_body);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &t);

    CURLcode rc = curl_easy_perform(c);
    if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && t.stopped)) {
        t.deliver_head();
        return t.head;
    }
    if (rc == CURLE_TOO_MANY_REDIRECTS)
        return std::unexpected(sending_error("error following redirect", c));
    if (t.final_head_seen || t.head_delivered)
        return std::unexpected(sending_error("request or response body error", c));
    return std::unexpected(sending_error("error sending request", c));
}

}  // namespace updater
