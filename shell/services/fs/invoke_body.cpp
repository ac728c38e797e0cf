/*
 * Pulls the bytes of a write out of its body. Raw and held bytes are moved, and a JSON array of
 * integers 0..255 is converted into a byte list.
 */
#include "shell/services/fs/invoke_body.h"

namespace services {

std::expected<shell::RawBytes, std::string> take_body_bytes(shell::InvokeBody& body) {
    if (auto* raw = std::get_if<shell::Bytes>(&body)) return std::move(*raw);
    if (auto* held = std::get_if<shell::HeldBytes>(&body)) return std::move(*held);
    const auto& j = std::get<nlohmann::json>(body);
    const std::string unexpected = "unexpected invoke body";
    if (!j.is_array()) return std::unexpected(unexpected);
    shell::Bytes out;
    out.reserve(j.size());
    for (const auto& v : j) {
        // [104, 105] gives two bytes; a single 256, -1 or 1.5 refuses the whole body.
        if (!v.is_number_integer() || v.get<long long>() < 0 || v.get<long long>() > 255)
            return std::unexpected(unexpected);
        out.push_back(static_cast<std::uint8_t>(v.get<long long>()));
    }
    return out;
}

}  // namespace services
