#include "shell/services/updater/download.h"

#include "shell/services/updater/check.h"

namespace updater {
namespace {

class PackageSink final : public HttpBodySink {
  public:
    explicit PackageSink(const std::function<void(const nlohmann::json&)>& progress)
        : progress_(progress) {}

    bool on_head(const HttpHead& head) override {
        if (head.status < 200 || head.status > 299) return false;
        if (auto it = head.headers.find("content-length"); it != head.headers.end())
            content_length_ = parse_content_length(it->second);
        return true;
    }
    bool on_chunk(std::span<const std::uint8_t> chunk) override {
        if (chunk.empty()) return true;
        if (!started_) {
            started_ = true;
            nlohmann::json length =
                content_length_ ? nlohmann::json(*content_length_) : nlohmann::json(nullptr);
            progress_({{"event", "Started"}, {"data", {{"contentLength", length}}}});
        }
        buffer.insert(buffer.end(), chunk.begin(), chunk.end());
        progress_({{"event", "Progress"}, {"data", {{"chunkLength", chunk.size()}}}});
        return true;
    }

    std::vector<std::uint8_t> buffer;

  private:
    const std::function<void(const nlohmann::json&)>& progress_;
    std::optional<std::uint64_t> content_length_;
    bool started_ = false;
};

}  // namespace

std::optional<std::uint64_t> parse_content_length(std::string_view text) {
    if (text.starts_with('+')) text.remove_prefix(1);
    if (text.empty() || text.size() > 19) return std::nullopt;
    std::uint64_t v = 0;
    for (char c : text) {
        if (c < '0' || c > '9') return std::nullopt;
        v = v * 10 + static_cast<std::uint64_t>(c - '0');
    }
    return v;
}

std::expected<std::vector<std::uint8_t>, std::string> download_package(
    const Update& update, const RequestOptions& request, HttpClient& http,
    const std::function<void(const nlohmann::json&)>& progress) {
    HttpRequest req;
    req.url = update.download_url;
    req.headers = with_accept(request.headers, "application/octet-stream");
    req.timeout = request.timeout;
    req.proxy = request.proxy;
    req.accept_invalid_certs = update.settings.accept_invalid_certs;
    req.accept_invalid_hostnames = update.settings.accept_invalid_hostnames;

    PackageSink sink(progress);
    auto head = http.get(req, sink);
    if (!head) return std::unexpected(head.error());
    if (head->status < 200 || head->status > 299)
        return std::unexpected("Download request failed with status: " + status_text(head->status));
    progress({{"event", "Finished"}});
    return std::move(sink.buffer);
}

}  // namespace updater
