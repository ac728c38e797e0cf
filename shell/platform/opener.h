#pragma once
// Hands a file or a link to the application the desktop associates with it.
#include <expected>
#include <filesystem>
#include <string>

namespace platform {

class Opener {
  public:
    virtual ~Opener() = default;
    // The error is the system's own text.
    virtual std::expected<void, std::string> open_path(const std::filesystem::path& p) = 0;
    virtual std::expected<void, std::string> open_url(const std::string& url) = 0;
};

// GIO's default-application launch.
class GioOpener final : public Opener {
  public:
    std::expected<void, std::string> open_path(const std::filesystem::path& p) override;
    std::expected<void, std::string> open_url(const std::string& url) override;
};

}  // namespace platform
