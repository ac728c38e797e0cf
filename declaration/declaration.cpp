/*
 * Assembles the Declaration from compiled-in constants: configuration, package metadata, window
 * icon, access table, and an asset table built over the given descriptor. The texts that must
 * parse, the development address and the version, go through panic_unwrap on failure. A bad
 * constant therefore surfaces as a DeclarationPanic rather than as a partly built value.
 */
#include "declaration/declaration.h"

#include <new>

#include "declaration/declaration_build_values.h"
#include "declaration/manifests.h"
#include "declaration/panic.h"
#include "declaration/window_icon.h"

namespace declaration {
namespace {

constexpr std::string_view kAuthors = "Brondaxe:Ilse Marchetti";
constexpr std::string_view kDescription = "Agenda dématérialisé pour les élèves";
constexpr std::string_view kPackageName = "velquist";

// Only the title is set; every other field keeps its default.
WindowSettings main_window() {
    WindowSettings w;
    w.title = "Velquist";
    return w;
}

nlohmann::json updater_settings() {
    nlohmann::json s = nlohmann::json::object();
    s["active"] = true;
    s["dialog"] = true;
    // A one-element array holding the compiled-in endpoint.
    s["endpoints"] = nlohmann::json::array({std::string(kUpdateEndpoint)});
    s["pubkey"] = std::string(kUpdatePubkey);
    s["windows"] = nlohmann::json{{"installMode", "passive"}};
    return s;
}

AccessTable build_access_table() {
    ManifestMap manifests = build_manifests();
    // The grants are computed inside the try, so a window pattern that fails to compile in
    // shipped_grants, thrown as std::runtime_error, is handed to panic_unwrap below.
    try {
        return AccessTable(std::move(manifests), shipped_grants());
    } catch (const DeclarationPanic&) {
        throw;
    } catch (const std::bad_alloc&) {
        throw;
    } catch (const std::exception& e) {  // a window pattern that does not compile
        panic_unwrap(e.what());
    }
}

}  // namespace

DeclarationTexts shipped_declaration_texts() {
    return {kDevUrl, kVersion};
}

Declaration build_declaration(AssetTableDescriptor assets) {
    return build_declaration_from(shipped_declaration_texts(), assets);
}

Declaration build_declaration_from(const DeclarationTexts& texts, AssetTableDescriptor assets) {
    Config config;
    config.product_name = std::string(kProductName);
    config.version = std::string(texts.version);
    config.identifier = std::string(kIdentifier);

    config.app.windows.push_back(main_window());
    config.security = SecurityPolicy{};

    auto dev_url = parse_url(texts.dev_url);
    if (!dev_url) panic_unwrap(dev_url.error());
    config.build.dev_url = std::move(*dev_url);
    config.build.frontend_dist = "../dist";

    config.bundle.icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                           "icons/icon.icns", "icons/icon.ico"};
    config.bundle.webview_install =
        WebviewInstall{WebviewInstallMode::DownloadBootstrapper, true, {}};

    config.services.emplace("updater", updater_settings());

    auto table = std::make_unique<AssetTable>(assets);

    PackageInfo package;
    package.name = std::string(kProductName);
    // The same text stored unparsed in config.version is parsed again here; a version that is not
    // valid SemVer panics.
    auto version = SemVer::parse(texts.version);
    if (!version) panic_unwrap(version.error());
    package.version = std::move(*version);
    package.authors = kAuthors;
    package.description = kDescription;
    package.package_name = kPackageName;

    AccessTable access = build_access_table();

    // No application icon or global API scripts are shipped. The window icon is square,
    // kWindowIconSize on each side.
    return Declaration{
        .config = std::move(config),
        .package = std::move(package),
        .app_icon = std::nullopt,
        .default_window_icon = {kDefaultWindowIconRgba, kWindowIconSize, kWindowIconSize},
        .access_table = std::move(access),
        .assets = std::move(table),
        .global_api_scripts = std::nullopt,
    };
}

}  // namespace declaration
