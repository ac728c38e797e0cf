#pragma once
// The proxy a request goes through, chosen from the environment alone.
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace updater {

using EnvLookup = std::function<std::optional<std::string>(const std::string& name)>;

struct ProxySettings {
    std::string proxy;     // empty: connect directly
    std::string no_proxy;  // comma-separated hosts reached directly
    friend bool operator==(const ProxySettings&, const ProxySettings&) = default;
};

// scheme: "https" or "http". Empty variables count as unset.
ProxySettings proxy_from_env(std::string_view scheme, const EnvLookup& env);

// The process environment.
std::optional<std::string> process_env(const std::string& name);

}  // namespace updater
