/*
 * Turns a parsed release manifest into a ReleaseManifest, returning the first problem as text. It
 * reads the version (falling back to "name"), the notes, the publication date and an optional map
 * of per-platform entries. It also reads a top-level url and signature, which are required only
 * when no platforms map is given. An absent member and a null one both count as missing, through
 * optional_text.
 */
#include "shell/services/updater/manifest.h"

#include "shell/services/updater/url.h"

namespace updater {
namespace {

using json = nlohmann::ordered_json;

std::string invalid_type(const char* field, const char* expected) {
    return std::string("invalid type for `") + field + "`: expected " + expected;
}

// A present, non-null member must be a text.
std::expected<std::optional<std::string>, std::string> optional_text(const json& obj,
                                                                     const char* field) {
    auto it = obj.find(field);
    // Only a present member of another type fails, for example "notes": 3.
    if (it == obj.end() || it->is_null()) return std::optional<std::string>{};
    if (!it->is_string()) return std::unexpected(invalid_type(field, "a text"));
    return std::optional<std::string>(it->get<std::string>());
}

std::expected<std::optional<std::string>, std::string> optional_url(const json& obj,
                                                                    const char* field) {
    auto text = optional_text(obj, field);
    if (!text || !*text) return text;
    auto url = parse_absolute_url(**text);
    if (!url) return std::unexpected(url.error());
    // Stores the text of the parsed address; a malformed address fails the whole manifest.
    return std::optional<std::string>(url->text);
}

std::expected<PlatformEntry, std::string> read_entry(const json& value) {
    if (!value.is_object())
        return std::unexpected(invalid_type("platforms", "an object of platform entries"));
    auto url = optional_url(value, "url");
    if (!url) return std::unexpected(url.error());
    if (!*url) return std::unexpected("missing field `url`");
    auto signature = optional_text(value, "signature");
    if (!signature) return std::unexpected(signature.error());
    if (!*signature) return std::unexpected("missing field `signature`");
    // Every platform entry needs both fields, and the first bad entry fails the whole manifest.
    return PlatformEntry{std::move(**url), std::move(**signature)};
}

}  // namespace

std::expected<ReleaseManifest, std::string> read_manifest(const json& value) {
    if (!value.is_object())
        return std::unexpected("invalid type: expected a release manifest object");
    ReleaseManifest m;

    auto version = optional_text(value, "version");
    if (!version) return std::unexpected(version.error());
    // A version that is null or absent falls back to "name". A version of the wrong type fails
    // without trying "name".
    if (!*version) {
        version = optional_text(value, "name");
        if (!version) return std::unexpected(version.error());
    }
    if (!*version) return std::unexpected("missing field `version`");
    std::string_view v = **version;
    while (!v.empty() && v.front() == 'v') v.remove_prefix(1);
    auto parsed = declaration::SemVer::parse(v);
    if (!parsed) return std::unexpected(parsed.error());
    m.version = std::move(*parsed);

    auto notes = optional_text(value, "notes");
    if (!notes) return std::unexpected(notes.error());
    m.notes = std::move(*notes);

    auto date = optional_text(value, "pub_date");
    if (!date) return std::unexpected(date.error());
    if (*date) {
        auto dt = parse_rfc3339(**date);
        if (!dt) return std::unexpected("invalid value for `pub_date`: " + dt.error());
        m.pub_date = *dt;
    }

    // An empty platforms object still sets m.platforms, so the top-level url and signature stay
    // optional.
    if (auto it = value.find("platforms"); it != value.end() && !it->is_null()) {
        if (!it->is_object())
            return std::unexpected(invalid_type("platforms", "an object of platform entries"));
        std::map<std::string, PlatformEntry> entries;
        for (const auto& [key, entry] : it->items()) {
            auto e = read_entry(entry);
            if (!e) return std::unexpected(e.error());
            entries.emplace(key, std::move(*e));
        }
        m.platforms = std::move(entries);
    }

    // Read even when platforms is present, so a malformed top-level url fails the manifest then
    // too.
    auto url = optional_url(value, "url");
    if (!url) return std::unexpected(url.error());
    m.url = std::move(*url);
    auto signature = optional_text(value, "signature");
    if (!signature) return std::unexpected(signature.error());
    m.signature = std::move(*signature);
    if (!m.platforms) {
        if (!m.url) return std::unexpected("the `url` field was not set on the updater response");
        if (!m.signature)
            return std::unexpected("the `signature` field was not set on the updater response");
    }
    return m;
}

}  // namespace updater
