/*
 * Scripted HttpClient for tests: they fill `responses` by URL, and each get records the request.
 * It then either fails with the scripted error or a default one, or hands the head and then each
 * chunk to the sink. A mutex serializes concurrent get calls; tests that read the public fields
 * directly take no lock.
 */
#pragma once
// An HttpClient that answers from a script, keyed by URL, and records what was asked.
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "shell/services/updater/http_client.h"

namespace updater_test {

struct FakeResponse {
    long status = 200;
    std::map<std::string, std::string> headers;
    std::vector<std::string> chunks;
    std::string error;  // non-empty: no answer, this error instead
};

class FakeHttp final : public updater::HttpClient {
  public:
    std::map<std::string, FakeResponse> responses;
    std::vector<updater::HttpRequest> requests;

    std::expected<updater::HttpHead, std::string> get(const updater::HttpRequest& request,
                                                      updater::HttpBodySink& sink) override {
        std::lock_guard lock(mutex_);
        requests.push_back(request);
        auto it = responses.find(request.url);
        // An unscripted URL fails like a send error that names the URL.
        if (it == responses.end())
            return std::unexpected("error sending request for url (" + request.url + ")");
        const FakeResponse& r = it->second;
        if (!r.error.empty()) return std::unexpected(r.error);
        updater::HttpHead head{r.status, request.url, r.headers};
        // Chunks are sent only when the sink accepts the head, and sending stops at the first
        // chunk it refuses; the head is returned either way.
        if (sink.on_head(head))
            for (const auto& c : r.chunks)
                if (!sink.on_chunk({reinterpret_cast<const std::uint8_t*>(c.data()), c.size()}))
                    break;
        return head;
    }

  private:
    std::mutex mutex_;
};

}  // namespace updater_test
