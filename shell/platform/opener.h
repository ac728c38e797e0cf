#pragma once
// Hands a file or a link to the application the desktop associates with it, or shows a file in
// its folder.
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
    // Shows `item` in the file manager, in the folder that holds it; the item is not opened.
    virtual std::expected<void, std::string> reveal(const std::filesystem::path& item) = 0;
};

// GIO's default-application launch. An item is revealed by the file manager's
// org.freedesktop.FileManager1.ShowItems on the session bus, or else its folder is opened.
class GioOpener final : public Opener {
  public:
    std::expected<void, std::string> open_path(const std::filesystem::path& p) override;
    std::expected<void, std::string> open_url(const std::string& url) override;
    std::expected<void, std::string> reveal(const std::filesystem::path& item) override;
};

}  // namespace platform
