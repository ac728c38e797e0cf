/*
 * Picks a proxy from environment variables read through a caller-supplied lookup, so a test can
 * pass its own map. process_env is the lookup over the real process environment.
 */
#include "shell/services/updater/proxy.h"

#include <cstdlib>
#include <initializer_list>

namespace updater {
namespace {

std::string first_set(const EnvLookup& env, std::initializer_list<const char*> names) {
    for (const char* n : names)
        if (auto v = env(n); v && !v->empty()) return *v;
    return {};
}

}  // namespace

ProxySettings proxy_from_env(std::string_view scheme, const EnvLookup& env) {
    // Under CGI, HTTP_PROXY can be set by the client through a "Proxy:" request header.
    if (env("REQUEST_METHOD")) return {};
    ProxySettings s;
    if (scheme == "https")
        s.proxy = first_set(env, {"HTTPS_PROXY", "https_proxy"});
    else if (scheme == "http")
        s.proxy = first_set(env, {"HTTP_PROXY", "http_proxy"});
    // ALL_PROXY fills in only when the scheme's own variable is unset or empty. For any scheme
    // other than http or https it is the only source.
    if (s.proxy.empty()) s.proxy = first_set(env, {"ALL_PROXY", "all_proxy"});
    // NO_PROXY is read only when a proxy was chosen, so a direct connection leaves both fields
    // empty.
    if (!s.proxy.empty()) s.no_proxy = first_set(env, {"NO_PROXY", "no_proxy"});
    return s;
}

std::optional<std::string> process_env(const std::string& name) {
    const char* v = std::getenv(name.c_str());
    if (!v) return std::nullopt;
    return std::string(v);
}

}  // namespace updater
