/*
 * Streams an update package into one in-memory buffer reserved up front. download_package builds
 * the request from the update's settings and passes a PackageSink to HttpClient::get. The sink
 * reserves the buffer when a 2xx head arrives, appends each chunk and emits Started and Progress
 * events. Afterwards download_package reads the sink's flags to choose the error, and sends
 * Finished only on success.
 */
#include "shell/services/updater/download.h"

#include <algorithm>

#include "shell/services/updater/check.h"

namespace updater {
namespace {

using nlohmann::ordered_json;

class PackageSink final : public HttpBodySink {
  public:
    PackageSink(const ProgressSink& progress, std::uint64_t max_bytes)
        : progress_(progress), max_bytes_(max_bytes) {}

    // Returning false stops the transfer without an error, so download_package reports a bad
    // status itself. With Content-Length 500 the buffer holds exactly 500 bytes, so a 600-byte
    // body fails in on_chunk. Without the header the buffer holds max_bytes.
    bool on_head(const HttpHead& head) override {
        if (head.status < 200 || head.status > 299) return false;
        if (auto it = head.headers.find("content-length"); it != head.headers.end())
            content_length_ = parse_content_length(it->second);
        if (content_length_ && *content_length_ > max_bytes_) return fail_too_large();
        const std::uint64_t bound = content_length_.value_or(max_bytes_);
        auto reserved = PackageBuffer::reserve(static_cast<std::size_t>(bound));
        if (!reserved) {
            failure = reserved.error();
            return false;
        }
        buffer = std::move(*reserved);
        return true;
    }
    bool on_chunk(std::span<const std::uint8_t> chunk) override {
        // Empty chunks are skipped so that Started goes out with the first real bytes; an empty
        // body therefore sends only Finished.
        if (chunk.empty()) return true;
        // The buffer's capacity is the announced length, or the bound when none was announced.
        if (!buffer.append(chunk)) return fail_too_large();
        if (!started_) {
            started_ = true;
            ordered_json length =
                content_length_ ? ordered_json(*content_length_) : ordered_json(nullptr);
            progress_({{"event", "Started"}, {"data", {{"contentLength", length}}}});
        }
        progress_({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
        return true;
    }

    PackageBuffer buffer;
    bool too_large = false;
    std::optional<std::string> failure;  // the buffer could not be set aside

  private:
    bool fail_too_large() {
        too_large = true;
        return false;
    }

    const ProgressSink& progress_;
    const std::uint64_t max_bytes_;
    std::optional<std::uint64_t> content_length_;
    bool started_ = false;
};

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    // At most 19 digits keeps v below 10^19, under the 64-bit maximum of about 1.8 × 10^19, so the
    // loop cannot overflow. Only one "+" is removed, so "++5" fails at the second one.
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

std::expected<PackageBuffer, std::string> download_package(
    const Update& update, const RequestOptions& request, HttpClient& http,
    const ProgressSink& progress, const ExchangeBounds& bounds, const DownloadLimits& limits) {
    HttpRequest req;
    req.url = update.download_url;
    req.headers = with_accept(request.headers, "application/octet-stream");
    req.timeout = request.timeout;
    req.proxy = request.proxy;
    req.bounds = bounds;
    req.allow_http_redirects = update.settings.insecure_transport;
    req.accept_invalid_certs = update.settings.accept_invalid_certs;
    req.accept_invalid_hostnames = update.settings.accept_invalid_hostnames;

    // Capping at SIZE_MAX keeps the cast to size_t in on_head from truncating where size_t is
    // narrower than 64 bits.
    PackageSink sink(progress, std::min<std::uint64_t>(limits.max_bytes, SIZE_MAX));
    auto head = http.get(req, sink);
    if (!head) return std::unexpected(head.error());
    if (head->status < 200 || head->status > 299)
        return std::unexpected("Download request failed with status: " + status_text(head->status));
    // on_head sets at most one of failure and too_large, because it returns before reserving when
    // the announced length is too large.
    if (sink.failure) return std::unexpected(*sink.failure);
    if (sink.too_large)
        return std::unexpected("request or response body error for url (" + head->url + ")");
    progress({{"event", "Finished"}});
    return std::move(sink.buffer);
}

}  // namespace updater
