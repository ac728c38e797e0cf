/*
 * Asks each configured update endpoint in turn for a release manifest and turns the first valid
 * one into an Update. Each endpoint URL is filled with the current version, OS, arch and package
 * kind, then fetched with a JSON Accept header. ManifestSink keeps the body only up to
 * kMaxManifestBytes. A transport or manifest error moves on to the next endpoint. A 204 answer
 * means no update, and a bad URL, an oversized body or JSON that cannot be decoded ends the check
 * at once. The version comparison and the download chosen for the platform keys then decide the
 * result.
 */
#include "shell/services/updater/check.h"

#include <algorithm>
#include <cctype>

#include "shell/services/updater/body_json.h"
#include "shell/services/updater/endpoint_url.h"
#include "shell/services/updater/manifest.h"
#include "shell/services/updater/package_kind.h"
#include "shell/services/updater/platform_keys.h"
#include "shell/services/updater/url.h"

namespace updater {
namespace {

// Keeps a 2xx body up to the manifest bound; other answers are not read.
class ManifestSink final : public HttpBodySink {
  public:
    // Returning false for a non-2xx status keeps the body from being read at all.
    bool on_head(const HttpHead& head) override { return head.status >= 200 && head.status <= 299; }
    bool on_chunk(std::span<const std::uint8_t> chunk) override {
        // The chunk that would pass the bound is refused and too_large is set, so the caller can
        // tell an oversized body apart from other failures.
        if (body.size() + chunk.size() > kMaxManifestBytes) {
            too_large = true;
            return false;
        }
        body.append(reinterpret_cast<const char*>(chunk.data()), chunk.size());
        return true;
    }
    std::string body;
    bool too_large = false;
};

}  // namespace

bool same_header_name(std::string_view a, std::string_view b) {
    return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
               return std::tolower(static_cast<unsigned char>(x)) ==
                      std::tolower(static_cast<unsigned char>(y));
           });
}

Headers with_accept(Headers headers, const std::string& value) {
    // An existing Accept header in any letter case is kept as it is. Otherwise "Accept" is
    // appended after the caller's headers.
    for (const auto& [name, v] : headers)
        if (same_header_name(name, "accept")) return headers;
    headers.emplace_back("Accept", value);
    return headers;
}

std::expected<std::optional<Update>, std::string> check_for_update(const CheckConfig& config,
                                                                   HttpClient& http) {
    const auto& settings = config.settings;
    if (settings.endpoints.empty())
        return std::unexpected("Updater does not have any endpoints set.");
    auto exe = config.current_exe();
    if (!exe) return std::unexpected(exe.error());
    // A path with no parent, or a root whose parent is itself, leaves no folder to extract the
    // package into.
    if (!exe->has_parent_path() || exe->parent_path() == *exe)
        return std::unexpected("Failed to determine updater package extract path.");

    HttpRequest request;
    request.headers = with_accept(config.request.headers, "application/json");
    request.timeout = config.request.timeout;
    request.proxy = config.request.proxy;
    request.bounds = config.bounds;
    // Redirects to plain http are followed only when insecure transport is allowed.
    request.allow_http_redirects = settings.insecure_transport;
    request.accept_invalid_certs = settings.accept_invalid_certs;
    request.accept_invalid_hostnames = settings.accept_invalid_hostnames;

    const EndpointValues values{
        config.current_version.to_string(), config.os, config.arch,
        config.package_kind.empty() ? kUnknownPackageKind : config.package_kind};
    // Holds the error of the last endpoint that failed with one. A valid manifest later clears it;
    // a non-2xx answer leaves it as it was.
    std::optional<std::string> remembered;
    std::optional<std::pair<ReleaseManifest, nlohmann::ordered_json>> found;
    for (const auto& endpoint : settings.endpoints) {
        auto url = parse_absolute_url(fill_endpoint(endpoint, values));
        if (!url) return std::unexpected(url.error());
        request.url = url->text;
        ManifestSink sink;
        auto head = http.get(request, sink);
        if (!head) {
            remembered = head.error();
            continue;
        }
        if (head->status == 204) return std::optional<Update>{};
        // A non-2xx answer other than 204 is skipped without recording an error. If every endpoint
        // answers this way, the generic message below is returned.
        if (head->status < 200 || head->status > 299) continue;
        if (sink.too_large) return std::unexpected(kDecodeError);
        auto raw = decode_json_body(sink.body);
        if (!raw) return std::unexpected(raw.error());
        auto manifest = read_manifest(*raw);
        if (!manifest) {
            remembered = manifest.error();
            continue;
        }
        remembered.reset();
        found.emplace(std::move(*manifest), std::move(*raw));
        break;
    }
    if (remembered) return std::unexpected(*remembered);
    if (!found) return std::unexpected("Could not fetch a valid release JSON from the remote");

    auto& [manifest, raw] = *found;
    // With downgrades allowed, a running 1.2.0 and an offered 1.1.0 count as available. Without
    // them, only a higher version counts.
    bool available = config.allow_downgrades ? manifest.version != config.current_version
                                             : manifest.version > config.current_version;
    auto keys = config.target ? std::vector<std::string>{*config.target}
                              : platform_keys(config.os, config.arch, values.bundle_type);
    // The download is chosen before availability is looked at, so a manifest with no entry for
    // these keys fails the check even when no update is offered.
    auto download = select_download(manifest, keys);
    if (!download) return std::unexpected(download.error());
    if (!available) return std::optional<Update>{};

    Update update;
    update.current_version = config.current_version;
    update.version = manifest.version;
    update.date = manifest.pub_date;
    update.notes = manifest.notes;
    update.download_url = download->url;
    update.signature = download->signature;
    update.raw_json = std::move(raw);
    update.app_name = config.app_name;
    update.request = config.request;
    update.program_args = config.program_args;
    update.settings = settings;
    return std::optional<Update>(std::move(update));
}

}  // namespace updater
