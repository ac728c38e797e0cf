#include "shell/platform/opener.h"

#include <gio/gio.h>

#include <memory>

namespace platform {

namespace {
std::expected<void, std::string> launch(const char* uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return {};
    std::string text = error ? error->message : "the system could not open it";
    if (error) g_error_free(error);
    return std::unexpected(text);
}
}  // namespace

std::expected<void, std::string> GioOpener::open_path(const std::filesystem::path& p) {
    // GIO builds the URI so that every byte of the name is escaped as a file URI needs.
    std::unique_ptr<GFile, decltype(&g_object_unref)> file(g_file_new_for_path(p.c_str()),
                                                           g_object_unref);
    std::unique_ptr<char, decltype(&g_free)> uri(g_file_get_uri(file.get()), g_free);
    return launch(uri.get());
}

std::expected<void, std::string> GioOpener::open_url(const std::string& url) {
    return launch(url.c_str());
}

}  // namespace platform
