#pragma once
// One call from the page, as the platform layer decoded it from the web view's request.
#include <cstdint>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "shell/bridge/reserved_bytes.h"

namespace shell {

using Bytes = std::vector<std::uint8_t>;
// A body read from the page into a block of its own; the copies of a call share it.
using HeldBytes = std::shared_ptr<const ReservedBytes>;
// A raw byte body, whichever way it was made.
using RawBytes = std::variant<Bytes, HeldBytes>;

inline std::span<const std::uint8_t> view(const Bytes& bytes) {
    return bytes;
}
inline std::span<const std::uint8_t> view(const HeldBytes& held) {
    return held ? held->bytes() : std::span<const std::uint8_t>{};
}
inline std::span<const std::uint8_t> view(const RawBytes& raw) {
    return std::visit([](const auto& b) { return view(b); }, raw);
}

// The call's arguments: a JSON value (object of named arguments) or a raw byte body.
using InvokeBody = std::variant<nlohmann::json, Bytes, HeldBytes>;

struct InvokeRequest {
    std::string cmd;             // command key as sent ("plugin:store|set", "greet")
    std::uint32_t callback = 0;  // page callback id for the answer
    std::uint32_t error = 0;     // page callback id for the error
    InvokeBody body = nlohmann::json::object();
    // Per-call headers, names lower-cased; the transport's own headers are removed.
    std::map<std::string, std::string> headers;
    std::string key;         // bridge key the page presented
    std::string origin_url;  // URL of the page that sent the call
    std::string window_label = "main";
    std::string webview_label = "main";

    const nlohmann::json* json() const { return std::get_if<nlohmann::json>(&body); }
    // The raw body's bytes; nothing for a JSON body.
    std::optional<std::span<const std::uint8_t>> bytes() const {
        if (const auto* b = std::get_if<Bytes>(&body)) return view(*b);
        if (const auto* held = std::get_if<HeldBytes>(&body)) return view(*held);
        return std::nullopt;
    }
    const std::string* header(const std::string& lower_name) const {
        auto it = headers.find(lower_name);
        return it == headers.end() ? nullptr : &it->second;
    }
};

}  // namespace shell
