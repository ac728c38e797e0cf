#pragma once
// HttpClient over libcurl: system certificate verification, redirects up to 10 (each hop with
// its own proxy and only to https), no compression offered, proxies only from the environment
// (or the request).
#include <filesystem>
#include <optional>

#include "shell/services/updater/http_client.h"

namespace updater {

inline constexpr const char* kUserAgent = "velquist-updater/1.0";
inline constexpr int kMaxRedirects = 10;

class CurlHttpClient final : public HttpClient {
  public:
    // extra_ca: a PEM file trusted in addition to the system's certificates.
    explicit CurlHttpClient(std::optional<std::filesystem::path> extra_ca = std::nullopt,
                            EnvLookup env = process_env);
    std::expected<HttpHead, std::string> get(const HttpRequest& request,
                                             HttpBodySink& sink) override;

  private:
    std::optional<std::filesystem::path> extra_ca_;
    EnvLookup env_;
};

}  // namespace updater
