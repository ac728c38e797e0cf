#pragma once
// One call from the page, as the platform layer decoded it from the web view's request.
#include <cstdint>
#include <map>
#include <nlohmann/json.hpp>
#include <string>
#include <variant>
#include <vector>

namespace shell {

using Bytes = std::vector<std::uint8_t>;

// The call's arguments: a JSON value (object of named arguments) or a raw byte body.
using InvokeBody = std::variant<nlohmann::json, Bytes>;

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
    const Bytes* bytes() const { return std::get_if<Bytes>(&body); }
    const std::string* header(const std::string& lower_name) const {
        auto it = headers.find(lower_name);
        return it == headers.end() ? nullptr : &it->second;
    }
};

}  // namespace shell
