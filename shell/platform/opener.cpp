/*
 * Opens files and links with GIO's default-application launch, turning paths into file URIs
 * through GFile. It reveals an item through the file manager's ShowItems call on the session bus,
 * and opens the item's folder instead when the bus or the call fails. GIO errors become the
 * returned message.
 */
#include "shell/platform/opener.h"

#include <gio/gio.h>

#include <memory>

namespace platform {

namespace {

// Owned pairs a GLib object with its release function, so every early return frees it.
template <class T>
using Owned = std::unique_ptr<T, void (*)(T*)>;

std::expected<void, std::string> launch(const char* uri) {
    GError* error = nullptr;
    if (g_app_info_launch_default_for_uri(uri, nullptr, &error)) return {};
    // A failure that comes without a GError still yields a text.
    std::string text = error ? error->message : "the system could not open it";
    if (error) g_error_free(error);
    return std::unexpected(text);
}

// GIO builds the URI so that every byte of the name is escaped as a file URI needs.
Owned<char> file_uri(const std::filesystem::path& p) {
    Owned<GFile> file(g_file_new_for_path(p.c_str()), [](GFile* f) { g_object_unref(f); });
    return Owned<char>(g_file_get_uri(file.get()), [](char* s) { g_free(s); });
}

// Long enough for a file manager that the bus has to start first.
constexpr int kShowItemsTimeoutMs = 10000;

bool show_items(const std::filesystem::path& item) {
    Owned<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr),
                               [](GDBusConnection* c) {
                                   if (c) g_object_unref(c);
                               });
    if (!bus) return false;
    auto uri = file_uri(item);
    // The array is null-terminated as the ^as format expects; the empty second argument is the
    // startup id.
    const char* uris[] = {uri.get(), nullptr};
    GVariant* reply = g_dbus_connection_call_sync(
        bus.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1",
        "org.freedesktop.FileManager1", "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr,
        G_DBUS_CALL_FLAGS_NONE, kShowItemsTimeoutMs, nullptr, nullptr);
    if (!reply) return false;
    g_variant_unref(reply);
    return true;
}

}  // namespace

std::expected<void, std::string> GioOpener::open_path(const std::filesystem::path& p) {
    return launch(file_uri(p).get());
}

std::expected<void, std::string> GioOpener::open_url(const std::string& url) {
    return launch(url.c_str());
}

std::expected<void, std::string> GioOpener::reveal(const std::filesystem::path& item) {
    if (show_items(item)) return {};
    // For example, revealing /data/notes.txt when no file manager answers opens /data.
    return open_path(item.parent_path());
}

}  // namespace platform
