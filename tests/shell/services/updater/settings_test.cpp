/*
 * Feeds JSON texts to parse_settings and checks the settings it builds, or the exact error it
 * refuses the text with. The rows show the defaults: Passive install mode, no installer arguments
 * and every dangerous switch off. They also show that unknown keys such as somethingNew are
 * ignored and that the switches are read in camelCase and in hyphenated spelling. Endpoints must
 * be a list of absolute https URLs unless insecure transport is switched on, and pubkey is the
 * only field the rows always require.
 */
#include "shell/services/updater/settings.h"

#include <gtest/gtest.h>

using nlohmann::json;
using updater::InstallMode;
using updater::parse_settings;

TEST(UpdaterSettings, ShippedFormReadsEndpointsKeyAndMode) {
    auto s = parse_settings(json::parse(R"({"active":true,"dialog":true,
        "endpoints":["https://updates.example/updates/latest.json"],"pubkey":"cHVia2V5",
        "windows":{"installMode":"passive"},"somethingNew":[1,2]})"));
    ASSERT_TRUE(s) << s.error();
    EXPECT_EQ(s->endpoints,
              std::vector<std::string>{"https://updates.example/updates/latest.json"});
    EXPECT_EQ(s->pubkey, "cHVia2V5");
    EXPECT_EQ(s->install_mode, InstallMode::Passive);
    // With no installerArgs key the list stays empty.
    EXPECT_TRUE(s->installer_args.empty());
    // None of the three dangerous keys appears in this text, so all three flags must read false.
    EXPECT_FALSE(s->insecure_transport || s->accept_invalid_certs || s->accept_invalid_hostnames);
}

TEST(UpdaterSettings, ModesArgsAndBothSpellingsOfTheSwitches) {
    struct Case {
        const char* text;
        InstallMode mode;
        bool insecure, certs, hosts;
    } cases[] = {
        {R"({"pubkey":"k"})", InstallMode::Passive, false, false, false},
        {R"({"pubkey":"k","windows":{}})", InstallMode::Passive, false, false, false},
        {R"({"pubkey":"k","windows":{"installMode":"quiet"}})", InstallMode::Quiet, false, false,
         false},
        {R"({"pubkey":"k","windows":{"installMode":"basicUi"}})", InstallMode::BasicUi, false,
         false, false},
        {R"({"pubkey":"k","dangerousAcceptInvalidCerts":true})", InstallMode::Passive, false, true,
         false},
        {R"({"pubkey":"k","dangerous-accept-invalid-hostnames":true})", InstallMode::Passive, false,
         false, true},
        {R"({"pubkey":"k","dangerous-insecure-transport-protocol":true,"endpoints":["http://x/"]})",
         InstallMode::Passive, true, false, false},
    };
    for (const auto& c : cases) {
        // All texts here are valid JSON, so only parse_settings decides the outcome; json::parse
        // would throw on malformed input.
        auto s = parse_settings(json::parse(c.text));
        ASSERT_TRUE(s) << c.text << ": " << s.error();
        EXPECT_EQ(s->install_mode, c.mode) << c.text;
        EXPECT_EQ(s->insecure_transport, c.insecure) << c.text;
        EXPECT_EQ(s->accept_invalid_certs, c.certs) << c.text;
        EXPECT_EQ(s->accept_invalid_hostnames, c.hosts) << c.text;
    }
    // installerArgs are kept as given, so an argument containing a space stays one element.
    auto args =
        parse_settings(json::parse(R"({"pubkey":"k","windows":{"installerArgs":["/a","b c"]}})"));
    ASSERT_TRUE(args);
    EXPECT_EQ(args->installer_args, (std::vector<std::string>{"/a", "b c"}));
}

// One bad endpoint is enough: the second row fails on ftp even though its first entry is https. A
// relative URL gets the URL parser's message rather than the insecure-endpoint error. A single
// string instead of a list is reported as a type error, and a missing pubkey is reported even when
// endpoints is present.
TEST(UpdaterSettings, RefusesNonHttpsEndpointsAndBadValues) {
    struct Case {
        const char* text;
        const char* error;
    } cases[] = {
        {R"({"pubkey":"k","endpoints":["http://updates.example/latest.json"]})",
         updater::kInsecureEndpointError},
        {R"({"pubkey":"k","endpoints":["https://ok.example/","ftp://x/"]})",
         updater::kInsecureEndpointError},
        {R"({"pubkey":"k","endpoints":["updates/latest.json"]})", "relative URL without a base"},
        {R"({"pubkey":"k","endpoints":"https://x/"})",
         "invalid type for `endpoints`: expected a list of texts"},
        {R"({"endpoints":[]})", "missing field `pubkey`"},
        {R"({"pubkey":"k","windows":{"installMode":"loud"}})",
         "unknown variant `loud`, expected one of `basicUi`, `quiet`, `passive`"},
    };
    for (const auto& c : cases) {
        auto s = parse_settings(json::parse(c.text));
        ASSERT_FALSE(s) << c.text;
        EXPECT_EQ(s.error(), c.error) << c.text;
    }
}
