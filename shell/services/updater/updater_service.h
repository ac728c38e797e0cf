#pragma once
// The updater service ("plugin:updater|check", "plugin:updater|download_and_install").
#include <expected>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "shell/bridge/service.h"
#include "shell/platform/launcher.h"
#include "shell/services/updater/download.h"
#include "shell/services/updater/http_client.h"
#include "shell/services/updater/kept_updates.h"
#include "shell/services/updater/settings.h"
#include "shell/services/updater/temp_folder.h"
#include "shell/services/updater/zip_extract.h"

namespace updater {

struct UpdaterDeps {
    // A PEM file trusted besides the system's certificates (tests trust their local server).
    // Only used when `http` is left null.
    std::optional<std::filesystem::path> extra_ca_file;
    std::shared_ptr<HttpClient> http;              // default: CurlHttpClient
    std::shared_ptr<platform::Launcher> launcher;  // default: SpawnLauncher
    EnvLookup env;                                 // default: the process environment
    RandomBytes random;                            // default: libsodium's randombytes_buf
    // default: /proc/self/exe
    std::function<std::expected<std::filesystem::path, std::string>()> current_exe;
    std::string package_kind;  // default: kPackageKind
    ZipLimits zip_limits;
    ExchangeBounds exchange_bounds;  // the check's and the download's
    DownloadLimits download_limits;
};

class UpdaterService final : public shell::Service {
  public:
    explicit UpdaterService(UpdaterDeps deps = {});

    std::string name() const override { return "updater"; }
    // Throws std::runtime_error for settings it cannot use (a non-https endpoint among them).
    void init(shell::Host& host, const nlohmann::json& settings) override;
    bool handle(const std::string& command, shell::InvokeRequest& request,
                shell::Responder responder, const shell::CallContext& ctx) override;

  private:
    void check(const nlohmann::json& args, shell::Responder responder);
    void download_and_install(const nlohmann::json& args, shell::Responder responder);

    UpdaterDeps deps_;
    shell::Host* host_ = nullptr;
    Settings settings_;
    std::shared_ptr<KeptUpdates> kept_ = std::make_shared<KeptUpdates>();
};

}  // namespace updater
