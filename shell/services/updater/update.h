#pragma once
// An update that a check offered, with everything its download and install need.
#include <chrono>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "declaration/semver.h"
#include "shell/bridge/resource_table.h"
#include "shell/services/updater/rfc3339.h"
#include "shell/services/updater/settings.h"

namespace updater {

using Headers = std::vector<std::pair<std::string, std::string>>;

// Request options shared by the check and the download.
struct RequestOptions {
    Headers headers;
    std::optional<std::chrono::nanoseconds> timeout;
    std::optional<std::string> proxy;
};

struct Update {
    declaration::SemVer current_version;
    declaration::SemVer version;
    std::optional<DateTime> date;
    std::optional<std::string> notes;
    std::string download_url;
    std::string signature;
    nlohmann::ordered_json raw_json;
    std::string app_name;
    RequestOptions request;
    std::vector<std::string> program_args;
    Settings settings;  // key, install mode, installer arguments, transport switches
};

// Kept in the page's resource table under the offer's rid until the process ends. Offers of
// the same manifest share one update (KeptUpdates).
class OfferedUpdate final : public shell::Resource {
  public:
    explicit OfferedUpdate(std::shared_ptr<const Update> update) : update_(std::move(update)) {}
    const Update& update() const { return *update_; }
    const std::shared_ptr<const Update>& shared() const { return update_; }

  private:
    std::shared_ptr<const Update> update_;
};

}  // namespace updater
