/*
 * Checks the Declaration that build_declaration makes from the compiled-in texts and the fixture
 * asset table. It covers identity and package fields, the single window, security, build and
 * bundle settings, the updater service, and a default window icon taken from the icon group's
 * first image. It also checks that the asset table is referred to, not copied. Bad compiled-in
 * version or dev-URL texts must raise DeclarationPanic carrying the parser's message, and
 * declaration_thread_main turns that panic into a failed result plus a report on the given stream.
 */
#include "declaration/declaration.h"

#include <gtest/gtest.h>
#include <png.h>
#include <sodium.h>

#include <fstream>
#include <iterator>
#include <regex>
#include <sstream>

#include "declaration/declaration_build_values.h"
#include "declaration/declaration_thread.h"
#include "declaration/panic.h"
#include "tests/declaration/fixture_assets.h"

namespace declaration {
namespace {

// Built on first call as a function-local static, so every test shares one declaration and its
// initialisation runs once even if tests start concurrently.
const Declaration& shipped() {
    static const Declaration d = build_declaration(fixture_asset_descriptor());
    return d;
}

TEST(Declaration, IdentityAndPackageInformation) {
    const Declaration& d = shipped();
    EXPECT_EQ(d.config.product_name, "velquist");
    EXPECT_EQ(d.config.version, "0.1.9");
    EXPECT_EQ(d.config.identifier, "org.brondaxe.velquist");
    EXPECT_EQ(d.package.name, "velquist");
    EXPECT_EQ(d.package.version, (SemVer{0, 1, 9, {}, {}}));
    EXPECT_EQ(d.package.version.to_string(), "0.1.9");
    // The authors text must hold more than the bare prefix.
    EXPECT_TRUE(d.package.authors.starts_with("Brondaxe:"));
    EXPECT_GT(d.package.authors.size(), std::string_view("Brondaxe:").size());
    EXPECT_EQ(d.package.description, "Agenda dématérialisé pour les élèves");
    EXPECT_EQ(d.package.package_name, "velquist");
    EXPECT_FALSE(d.app_icon);
    EXPECT_FALSE(d.global_api_scripts);
}

TEST(Declaration, OneWindowThatDiffersFromDefaultsOnlyInTitle) {
    const auto& windows = shipped().config.app.windows;
    ASSERT_EQ(windows.size(), 1u);
    WindowSettings w = windows[0];
    EXPECT_EQ(w.title, "Velquist");
    // Restoring the default title makes the window equal a default WindowSettings, which proves
    // the title is its only differing field.
    EXPECT_NE(w, WindowSettings{});
    w.title = WindowSettings{}.title;
    EXPECT_EQ(w, WindowSettings{});
    EXPECT_EQ(w.label, "main");
    EXPECT_TRUE(w.create);
    EXPECT_EQ(w.url.kind, WindowUrl::Kind::App);
    EXPECT_EQ(w.url.value, "index.html");
    EXPECT_EQ(w.width, 800);
    EXPECT_EQ(w.height, 600);
    const AppSection& app = shipped().config.app;
    EXPECT_FALSE(app.with_global_api || app.macos_private_api || app.enable_gtk_app_id);
}

TEST(Declaration, SecurityBuildAndBundleSettings) {
    const Config& c = shipped().config;
    // Neither a production nor a development CSP is set.
    EXPECT_FALSE(c.security.csp);
    EXPECT_FALSE(c.security.dev_csp);
    EXPECT_TRUE(c.security.headers.empty());
    EXPECT_TRUE(c.security.capabilities.empty());
    EXPECT_FALSE(c.security.asset_protocol_enabled);
    EXPECT_TRUE(c.security.asset_protocol_scope.empty());
    EXPECT_EQ(c.security.pattern, SecurityPattern::Brownfield);
    EXPECT_FALSE(c.security.freeze_prototype);

    EXPECT_EQ(c.build.dev_url.scheme, "http");
    EXPECT_EQ(c.build.dev_url.host, "127.0.0.1");
    EXPECT_TRUE(c.build.dev_url.port);
    EXPECT_EQ(c.build.frontend_dist, "../dist");

    const std::vector<std::string> icons = {"icons/32x32.png", "icons/128x128.png",
                                            "icons/128x128@2x.png", "icons/icon.icns",
                                            "icons/icon.ico"};
    EXPECT_EQ(c.bundle.icons, icons);
    EXPECT_EQ(c.bundle.webview_install.mode, WebviewInstallMode::DownloadBootstrapper);
    EXPECT_TRUE(c.bundle.webview_install.silent);
    // Each listed bundle icon must exist under the source tree.
    for (const auto& icon : icons)
        EXPECT_TRUE(std::ifstream(std::string(VELQUIST_SOURCE_DIR "/") + icon)) << icon;
}

// Equality of nlohmann::json objects ignores how keys were inserted, so the key order is checked
// separately by walking items().
TEST(Declaration, UpdaterSettingsInTheirOrder) {
    const auto& services = shipped().config.services;
    ASSERT_EQ(services.size(), 1u);
    const nlohmann::json& updater = services.at("updater");
    const nlohmann::json expected = {
        {"active", true},
        {"dialog", true},
        {"endpoints", {std::string(kUpdateEndpoint)}},
        {"pubkey", std::string(kUpdatePubkey)},
        {"windows", {{"installMode", "passive"}}},
    };
    EXPECT_EQ(updater, expected);
    std::vector<std::string> order;
    for (const auto& [key, value] : updater.items()) order.push_back(key);
    EXPECT_EQ(order,
              (std::vector<std::string>{"active", "dialog", "endpoints", "pubkey", "windows"}));
    EXPECT_TRUE(updater["endpoints"][0].get<std::string>().ends_with("/updates/latest.json"));
}

// 152 base64 characters decode to at most 152 / 4 * 3 = 114 bytes: a comment line, then the key
// line.
TEST(Declaration, PubkeyIsTheBase64OfAMinisignPublicKey) {
    const std::string pubkey = shipped().config.services.at("updater")["pubkey"];
    ASSERT_EQ(pubkey.size(), 152u);
    ASSERT_GE(sodium_init(), 0);
    std::vector<unsigned char> text(pubkey.size());
    std::size_t len = 0;
    ASSERT_EQ(sodium_base642bin(text.data(), text.size(), pubkey.data(), pubkey.size(), nullptr,
                                &len, nullptr, sodium_base64_VARIANT_ORIGINAL),
              0);
    const std::string decoded(text.begin(), text.begin() + static_cast<std::ptrdiff_t>(len));
    EXPECT_TRUE(decoded.starts_with("untrusted comment: ")) << decoded;
    const std::size_t line = decoded.find('\n');
    ASSERT_NE(line, std::string::npos);
    EXPECT_EQ(decoded.substr(line + 1, 2), "RW");  // Ed25519 key line
}

// The first image of the Windows icon group, decoded as the build decodes the window icon.
std::vector<std::uint8_t> first_icon_image_rgba(std::uint32_t& width, std::uint32_t& height) {
    std::ifstream in(VELQUIST_SOURCE_DIR "/icons/icon.ico", std::ios::binary);
    const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(in), {}};
    EXPECT_GE(ico.size(), 22u);
    auto le32 = [&](std::size_t at) {
        return std::uint32_t{ico[at]} | std::uint32_t{ico[at + 1]} << 8 |
               std::uint32_t{ico[at + 2]} << 16 | std::uint32_t{ico[at + 3]} << 24;
    };
    const std::uint32_t size = le32(6 + 8), offset = le32(6 + 12);
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    EXPECT_TRUE(png_image_begin_read_from_memory(&image, ico.data() + offset, size));
    image.format = PNG_FORMAT_RGBA;
    // With RGBA output at 32x32 this is 32 * 32 * 4 = 4096 bytes, the size the icon test expects.
    std::vector<std::uint8_t> rgba(PNG_IMAGE_SIZE(image));
    EXPECT_TRUE(png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr));
    width = image.width;
    height = image.height;
    return rgba;
}

TEST(Declaration, DefaultWindowIconIsTheIconGroupsFirstImage) {
    const WindowIcon& icon = shipped().default_window_icon;
    EXPECT_EQ(icon.width, 32u);
    EXPECT_EQ(icon.height, 32u);
    ASSERT_NE(icon.rgba, nullptr);
    std::uint32_t w = 0, h = 0;
    const auto expected = first_icon_image_rgba(w, h);
    EXPECT_EQ(w, 32u);
    EXPECT_EQ(h, 32u);
    ASSERT_EQ(expected.size(), 4096u);
    EXPECT_EQ(std::vector<std::uint8_t>(icon.rgba, icon.rgba + 4096), expected);
}

// Header bytes 2 to 3 hold the type and 4 to 5 the image count. Each entry's first byte is the
// width, where 0 stands for 256.
TEST(Declaration, IconGroupHoldsSixPngImagesInItsOrder) {
    std::ifstream in(VELQUIST_SOURCE_DIR "/icons/icon.ico", std::ios::binary);
    const std::vector<std::uint8_t> ico{std::istreambuf_iterator<char>(in), {}};
    ASSERT_GE(ico.size(), 6u + 6 * 16);
    EXPECT_EQ(ico[2] | ico[3] << 8, 1);  // an icon, not a cursor
    ASSERT_EQ(ico[4] | ico[5] << 8, 6);
    const int sizes[] = {32, 16, 24, 48, 64, 256};
    for (int i = 0; i < 6; ++i) {
        const std::uint8_t* entry = ico.data() + 6 + 16 * i;
        EXPECT_EQ(entry[0] == 0 ? 256 : entry[0], sizes[i]) << i;
        EXPECT_EQ(entry[6] | entry[7] << 8, 32) << i;  // bits per pixel
        // Only the low three bytes of the offset are read, enough for a file under 16 MiB.
        const std::size_t offset = entry[12] | entry[13] << 8 | entry[14] << 16;
        ASSERT_LT(offset + 8, ico.size());
        // Bytes 1 to 3 of a PNG signature spell "PNG", so each image is stored as a PNG, not a
        // bitmap.
        EXPECT_EQ(std::string(ico.begin() + offset + 1, ico.begin() + offset + 4), "PNG") << i;
    }
}

TEST(Declaration, HoldsTheAssetTableItWasGiven) {
    const AssetTableDescriptor given = fixture_asset_descriptor();
    // The entries' data pointer matching the given descriptor's shows the table holds a view of
    // the same storage.
    ASSERT_TRUE(shipped().assets);
    const auto& held = shipped().assets->descriptor();
    EXPECT_EQ(held.index.key, given.index.key);
    EXPECT_EQ(held.index.entries.data(), given.index.entries.data());  // referred to, not copied
    EXPECT_TRUE(shipped().assets->get("/index.html"));
}

// A short version, an over-long version and a dev URL without a scheme each fail to parse, and the
// panic text is the unwrap prefix followed by the parser's message.
TEST(Declaration, BadCompiledInTextPanicsWithTheParserError) {
    const DeclarationTexts good = shipped_declaration_texts();
    const struct {
        DeclarationTexts texts;
        std::string error;
    } cases[] = {
        {{good.dev_url, "0.1"}, "unexpected end of input while parsing minor version number"},
        {{good.dev_url, "0.1.9.1"}, "unexpected character '.' after patch version number"},
        {{"127.0.0.1:1420", good.version}, "relative URL without a base"},
    };
    for (const auto& c : cases) {
        try {
            build_declaration_from(c.texts, fixture_asset_descriptor());
            // Reached only if the build did not throw.
            ADD_FAILURE() << c.texts.version << " " << c.texts.dev_url << " built";
        } catch (const DeclarationPanic& panic) {
            EXPECT_EQ(std::string(panic.what()),
                      "called `Result::unwrap()` on an `Err` value: " + c.error);
        }
    }
}

// The report must be a first line naming the thread and a ".cpp" location, then the panic message
// on a line of its own, with nothing after it.
TEST(DeclarationThread, ReportsAPanicAndReturnsAFailure) {
    std::ostringstream err;
    const auto result = declaration_thread_main(
        [] {
            return build_declaration_from({"http://127.0.0.1:1420", "0.1"},
                                          fixture_asset_descriptor());
        },
        err);
    ASSERT_FALSE(result);
    const std::string message = "called `Result::unwrap()` on an `Err` value: unexpected end of "
                                "input while parsing minor version number";
    EXPECT_EQ(result.error(), message);
    EXPECT_TRUE(std::regex_match(err.str(), std::regex("thread 'declaration' panicked at "
                                                       "[^\n]+\\.cpp:[0-9]+:\n[^\n]+\n")))
        << err.str();
    EXPECT_TRUE(err.str().ends_with(":\n" + message + "\n"));
}

TEST(DeclarationThread, ReturnsTheDeclarationWhenTheBuildSucceeds) {
    std::ostringstream err;
    const auto result =
        declaration_thread_main([] { return build_declaration(fixture_asset_descriptor()); }, err);
    ASSERT_TRUE(result);
    EXPECT_EQ(result->config.product_name, "velquist");
    // A successful build writes nothing to the error stream.
    EXPECT_EQ(err.str(), "");
}

}  // namespace
}  // namespace declaration
