#pragma once
// The application declaration: everything the host is started from, compiled in.
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "declaration/access_table.h"
#include "declaration/asset_table.h"
#include "declaration/semver.h"
#include "declaration/url.h"
#include "declaration/window_settings.h"

namespace declaration {

enum class SecurityPattern { Brownfield, Isolation };

struct SecurityPolicy {
    std::optional<std::string> csp, dev_csp;
    std::map<std::string, std::string> headers;
    std::vector<std::string> capabilities;
    bool asset_protocol_enabled = false;
    std::vector<std::string> asset_protocol_scope;
    SecurityPattern pattern = SecurityPattern::Brownfield;
    bool freeze_prototype = false;
};

struct BuildSettings {
    ParsedUrl dev_url;
    std::string frontend_dist;
};

enum class WebviewInstallMode { DownloadBootstrapper, EmbedBootstrapper, OfflineInstaller, FixedRuntime, Skip };

struct WebviewInstall {
    WebviewInstallMode mode = WebviewInstallMode::DownloadBootstrapper;
    bool silent = true;
    std::string fixed_runtime_path;  // only for FixedRuntime
};

struct BundleSettings {
    std::vector<std::string> icons;
    WebviewInstall webview_install;
};

struct AppSection {
    std::vector<WindowSettings> windows;
    bool with_global_api = false, macos_private_api = false, enable_gtk_app_id = false;
};

struct Config {
    std::string product_name;
    std::string version;
    std::string identifier;
    AppSection app;
    SecurityPolicy security;
    BuildSettings build;
    BundleSettings bundle;
    std::map<std::string, nlohmann::json> services;  // service name -> its settings
};

struct PackageInfo {
    std::string name;
    SemVer version;
    std::string_view authors;
    std::string_view description;
    std::string_view package_name;
};

struct WindowIcon {
    const std::uint8_t* rgba = nullptr;  // width * height * 4 bytes, straight alpha
    std::uint32_t width = 0, height = 0;
};

struct Declaration {
    Config config;
    PackageInfo package;
    std::optional<std::vector<std::uint8_t>> app_icon;
    WindowIcon default_window_icon;
    AccessTable access_table;
    std::unique_ptr<AssetTable> assets;
    std::optional<std::vector<std::string>> global_api_scripts;
};

// The compiled-in texts that are parsed while the declaration is built.
struct DeclarationTexts {
    std::string_view dev_url;
    std::string_view version;
};
DeclarationTexts shipped_declaration_texts();

// Builds the declaration from compiled-in constants. Throws DeclarationPanic when a
// compiled-in text does not parse.
Declaration build_declaration(AssetTableDescriptor assets);
// The same build from other texts, so a test can see a bad text fail.
Declaration build_declaration_from(const DeclarationTexts& texts, AssetTableDescriptor assets);

}  // namespace declaration
