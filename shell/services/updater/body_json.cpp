#include "shell/services/updater/body_json.h"

namespace updater {
namespace {
struct TooDeep {};
}  // namespace

std::expected<nlohmann::ordered_json, std::string> decode_json_body(std::string_view body) {
    using json = nlohmann::ordered_json;
    // Deep nesting would later overflow the stack in the recursive dump and compare code.
    json::parser_callback_t guard = [](int depth, json::parse_event_t event, json&) {
        if ((event == json::parse_event_t::object_start ||
             event == json::parse_event_t::array_start) &&
            depth >= kMaxManifestDepth)
            throw TooDeep{};
        return true;
    };
    try {
        json value = json::parse(body, guard, /*allow_exceptions=*/false);
        if (value.is_discarded()) return std::unexpected(kDecodeError);
        return value;
    } catch (const TooDeep&) {
        return std::unexpected(kDecodeError);
    }
}

}  // namespace updater
