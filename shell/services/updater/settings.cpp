/*
 * Turns the updater's JSON settings into a Settings value, or into the first error text met.
 * parse_settings reads the three transport switches first, because the endpoint check needs
 * insecure_transport. It then reads the optional endpoint list, the required pubkey and the
 * optional windows object. Each file-local helper reads one shape (a boolean under two spellings,
 * a list of strings, an install mode name) and returns an error text instead of throwing, which
 * parse_settings passes on unchanged.
 */
#include "shell/services/updater/settings.h"

#include "shell/services/updater/url.h"

namespace updater {
namespace {

using nlohmann::json;

// Each switch may be spelled in camel case or in lower-case hyphenated form.
std::expected<bool, std::string> read_switch(const json& obj, const char* camel,
                                             const char* kebab) {
    // Starts false and is ORed with each spelling that is present, so the switch is on if either
    // key is true. A missing or null key leaves the value as it is, and a non-boolean under either
    // key fails even when the other key is valid.
    bool value = false;
    for (const char* key : {camel, kebab}) {
        auto it = obj.find(key);
        if (it == obj.end() || it->is_null()) continue;
        if (!it->is_boolean())
            return std::unexpected(std::string("invalid type for `") + key +
                                   "`: expected a boolean");
        value = value || it->get<bool>();
    }
    return value;
}

std::expected<std::vector<std::string>, std::string> read_texts(const json& value,
                                                                const char* name) {
    // A non-array, or an array holding even one non-string, fails with the same text; an empty
    // array gives an empty list.
    if (!value.is_array())
        return std::unexpected(std::string("invalid type for `") + name +
                               "`: expected a list of texts");
    std::vector<std::string> out;
    for (const auto& item : value) {
        if (!item.is_string())
            return std::unexpected(std::string("invalid type for `") + name +
                                   "`: expected a list of texts");
        out.push_back(item.get<std::string>());
    }
    return out;
}

std::expected<InstallMode, std::string> read_mode(const json& value) {
    if (value.is_string()) {
        const auto& s = value.get_ref<const std::string&>();
        if (s == "passive") return InstallMode::Passive;
        if (s == "quiet") return InstallMode::Quiet;
        if (s == "basicUi") return InstallMode::BasicUi;
    }
    // Anything other than the three exact, case-sensitive names ends up here. A string is quoted
    // as written and other JSON in its dumped form, so 5 gives "unknown variant `5`, ...".
    return std::unexpected(std::string("unknown variant `") +
                           (value.is_string() ? value.get<std::string>() : value.dump()) +
                           "`, expected one of `basicUi`, `quiet`, `passive`");
}

}  // namespace

std::expected<Settings, std::string> parse_settings(const json& value) {
    Settings s;
    if (value.is_null()) return s;
    if (!value.is_object())
        return std::unexpected("invalid type: expected the updater settings object");

    auto insecure = read_switch(value, "dangerousInsecureTransportProtocol",
                                "dangerous-insecure-transport-protocol");
    auto certs =
        read_switch(value, "dangerousAcceptInvalidCerts", "dangerous-accept-invalid-certs");
    auto hosts =
        read_switch(value, "dangerousAcceptInvalidHostnames", "dangerous-accept-invalid-hostnames");
    // All three switches are read before any error is returned, and the first failure in this
    // order is the one reported.
    for (auto* r : {&insecure, &certs, &hosts})
        if (!*r) return std::unexpected(r->error());
    s.insecure_transport = *insecure;
    s.accept_invalid_certs = *certs;
    s.accept_invalid_hostnames = *hosts;

    if (auto it = value.find("endpoints"); it != value.end() && !it->is_null()) {
        auto list = read_texts(*it, "endpoints");
        if (!list) return std::unexpected(list.error());
        for (const auto& e : *list) {
            auto url = parse_absolute_url(e);
            if (!url) return std::unexpected(url.error());
            // Each endpoint must parse as an absolute URL, and any scheme other than https (http,
            // for example) is refused unless the insecure switch is on. The list is stored only if
            // every entry passes.
            if (url->scheme != "https" && !s.insecure_transport)
                return std::unexpected(kInsecureEndpointError);
        }
        s.endpoints = std::move(*list);
    }

    auto pk = value.find("pubkey");
    if (pk == value.end() || pk->is_null()) return std::unexpected("missing field `pubkey`");
    if (!pk->is_string()) return std::unexpected("invalid type for `pubkey`: expected a text");
    s.pubkey = pk->get<std::string>();

    if (auto win = value.find("windows"); win != value.end() && !win->is_null()) {
        if (!win->is_object())
            return std::unexpected("invalid type for `windows`: expected an object");
        if (auto m = win->find("installMode"); m != win->end() && !m->is_null()) {
            auto mode = read_mode(*m);
            if (!mode) return std::unexpected(mode.error());
            s.install_mode = *mode;
        }
        if (auto a = win->find("installerArgs"); a != win->end() && !a->is_null()) {
            auto args = read_texts(*a, "installerArgs");
            if (!args) return std::unexpected(args.error());
            s.installer_args = std::move(*args);
        }
    }
    return s;
}

}  // namespace updater
