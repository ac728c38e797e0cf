#pragma once
// Calling a service the way the dispatcher does, and waiting for its one answer.
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>

#include "shell/bridge/service.h"
#include "shell/platform/dirs.h"

namespace testing_support {

struct Reply {
    bool ok = false;
    nlohmann::json value;  // parsed JSON answer or the rejection text
};

inline Reply call_request(shell::Service& service, const std::string& command,
                          shell::InvokeRequest request, const shell::CallContext& ctx = {}) {
    auto promise = std::make_shared<std::promise<shell::Answer>>();
    auto future = promise->get_future();
    shell::Responder responder([promise](shell::Answer a) { promise->set_value(std::move(a)); });
    if (!service.handle(command, request, responder, ctx))
        return {false, "Command " + command + " not found"};
    shell::Answer a = future.get();
    return {a.ok, nlohmann::json::parse(std::string(a.body.begin(), a.body.end()))};
}

inline Reply call(shell::Service& service, const std::string& command, nlohmann::json args,
                  const shell::CallContext& ctx = {}) {
    shell::InvokeRequest request;
    request.body = std::move(args);
    return call_request(service, command, std::move(request), ctx);
}

// Directories of a pretend user: every base directory lives below one root, unless removed.
class FakeDirs final : public platform::Dirs {
  public:
    explicit FakeDirs(std::filesystem::path root) : root_(std::move(root)) {}
    std::optional<std::filesystem::path> resolve(platform::BaseDirectory dir) const override {
        if (missing_.contains(static_cast<int>(dir))) return std::nullopt;
        return root_ / ("dir" + std::to_string(static_cast<int>(dir)));
    }
    void forget(platform::BaseDirectory dir) { missing_[static_cast<int>(dir)] = true; }

  private:
    std::filesystem::path root_;
    std::map<int, bool> missing_;
};

// A fresh directory for one test, removed afterwards.
class TempDir {
  public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velquist-fs-XXXXXX").string();
        path_ = std::filesystem::canonical(mkdtemp(tmpl.data()));
    }
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

  private:
    std::filesystem::path path_;
};

}  // namespace testing_support
