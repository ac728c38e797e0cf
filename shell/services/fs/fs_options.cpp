/*
 * Turns the options of the file-system commands into PathOptions or FileOptions, either from a
 * JSON object argument or from the text of an `options` header. Two helpers each read one key.
 * They leave the field at its default when the key is absent or null, and give the caller's
 * `describe` text when the type is wrong. Each reader stops at the first key that fails.
 */
#include "shell/services/fs/fs_options.h"

#include <algorithm>

#include "shell/bridge/page_json.h"

namespace services {
using nlohmann::json;

namespace {

using Describe = std::function<std::string(std::string)>;

// A missing or null key leaves `out` untouched, so the struct's default, such as `create = true`,
// survives.
std::expected<void, std::string> read_bool(const json& o, const char* key, bool& out,
                                           const Describe& describe) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return {};
    if (!it->is_boolean())
        return std::unexpected(describe(std::string("`") + key + "` must be a boolean"));
    out = it->get<bool>();
    return {};
}

template <class T>
std::expected<void, std::string> read_int(const json& o, const char* key, std::optional<T>& out,
                                          const Describe& describe) {
    auto it = o.find(key);
    if (it == o.end() || it->is_null()) return {};
    // A negative or non-integer value is refused: -1 and 1.5 both fail with "must be a
    // non-negative integer".
    if (!it->is_number_integer() || it->get<long long>() < 0)
        return std::unexpected(
            describe(std::string("`") + key + "` must be a non-negative integer"));
    out = static_cast<T>(it->get<long long>());
    return {};
}

}  // namespace

std::expected<PathOptions, std::string> read_path_options(const json& options,
                                                          const Describe& describe) {
    PathOptions out;
    if (auto r = read_int(options, "baseDir", out.base_dir, describe); !r)
        return std::unexpected(r.error());
    if (auto r = read_bool(options, "recursive", out.recursive, describe); !r)
        return std::unexpected(r.error());
    if (auto r = read_int(options, "mode", out.mode, describe); !r)
        return std::unexpected(r.error());
    return out;
}

std::expected<FileOptions, std::string> read_file_options(const std::string* header) {
    FileOptions out;
    // No header means every default: append false, create true, createNew false, no mode and no
    // base directory.
    if (!header) return out;
    Describe describe = [](std::string why) { return "invalid `options` header: " + why; };
    // Every byte must lie in 0x20..0x7e, so tabs, newlines and any non-ASCII byte are refused
    // before the JSON parser sees the text.
    if (!std::all_of(header->begin(), header->end(), [](char c) { return c >= 0x20 && c <= 0x7e; }))
        return std::unexpected(describe("not printable ASCII"));
    auto parsed = shell::parse_page_json(*header);
    // Only the TooDeep failure gets its own reason; every other parse failure reads as "not JSON".
    if (!parsed)
        return std::unexpected(describe(parsed.error() == shell::PageJsonError::TooDeep
                                            ? shell::too_deep_reason()
                                            : "not JSON"));
    const json& o = *parsed;
    // A header holding just `null` counts the same as no header.
    if (o.is_null()) return out;
    if (!o.is_object()) return std::unexpected(describe("expected a JSON object"));
    if (auto r = read_int(o, "baseDir", out.base_dir, describe); !r)
        return std::unexpected(r.error());
    if (auto r = read_bool(o, "append", out.write.append, describe); !r)
        return std::unexpected(r.error());
    if (auto r = read_bool(o, "create", out.write.create, describe); !r)
        return std::unexpected(r.error());
    if (auto r = read_bool(o, "createNew", out.write.create_new, describe); !r)
        return std::unexpected(r.error());
    if (auto r = read_int(o, "mode", out.write.mode, describe); !r)
        return std::unexpected(r.error());
    return out;
}

}  // namespace services
