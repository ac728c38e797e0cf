#pragma once
// What the page's side of a call looks like to a service test: a path as the page's
// encodeURIComponent writes it into a header, and an opener that records what it was asked.
#include <cctype>
#include <cstdio>
#include <expected>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "shell/platform/opener.h"

namespace testing_support {

inline std::string uri_component(const std::string& s) {
    static const std::string keep = "-_.!~*'()";
    std::string out;
    for (unsigned char c : s) {
        if (std::isalnum(c) || keep.find(static_cast<char>(c)) != std::string::npos) {
            out += static_cast<char>(c);
        } else {
            char buf[4];
            std::snprintf(buf, sizeof buf, "%%%02X", c);
            out += buf;
        }
    }
    return out;
}

// Records every path and link, and every item it was asked to reveal. With `fail_missing`, a path
// that does not exist fails the way the system's opener does.
class RecordingOpener final : public platform::Opener {
  public:
    explicit RecordingOpener(bool fail_missing = false) : fail_missing_(fail_missing) {}
    std::expected<void, std::string> open_path(const std::filesystem::path& p) override {
        std::lock_guard lock(mutex);
        opened.push_back(p.string());
        if (fail_missing_ && !std::filesystem::exists(p))
            return std::unexpected(std::string("No such file or directory"));
        return {};
    }
    std::expected<void, std::string> open_url(const std::string& url) override {
        std::lock_guard lock(mutex);
        opened.push_back(url);
        return {};
    }
    std::expected<void, std::string> reveal(const std::filesystem::path& item) override {
        std::lock_guard lock(mutex);
        revealed.push_back(item.string());
        return {};
    }
    std::mutex mutex;
    std::vector<std::string> opened;
    std::vector<std::string> revealed;

  private:
    bool fail_missing_;
};

}  // namespace testing_support
