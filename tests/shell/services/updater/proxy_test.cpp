/*
 * Runs proxy_from_env over a table of made-up environments and compares the proxy and bypass list
 * it picks with a ProxySettings value. Each environment is a map read through a lookup callback.
 * The rows fix the order of choice: the upper-case scheme variable wins over the lower-case one,
 * and ALL_PROXY or all_proxy is used only when no scheme variable applies. An empty value counts
 * as unset, NO_PROXY wins over no_proxy, and any REQUEST_METHOD, even an empty one, turns every
 * proxy off.
 */
#include "shell/services/updater/proxy.h"

#include <gtest/gtest.h>

#include <map>

using updater::proxy_from_env;
using updater::ProxySettings;

TEST(ProxyFromEnv, ChoiceForEachEnvironment) {
    using Env = std::map<std::string, std::string>;
    struct Case {
        const char* name;
        Env env;
        const char* scheme;
        ProxySettings expected;
    } cases[] = {
        {"nothing set", {}, "https", {}},
        {"upper case first",
         {{"HTTPS_PROXY", "http://up:1"}, {"https_proxy", "http://low:1"}},
         "https",
         {"http://up:1", ""}},
        {"lower case alone", {{"https_proxy", "http://low:1"}}, "https", {"http://low:1", ""}},
        {"ALL_PROXY when no scheme proxy",
         {{"ALL_PROXY", "socks5://all:1"}, {"HTTP_PROXY", "http://h:1"}},
         "https",
         {"socks5://all:1", ""}},
        {"all_proxy lower", {{"all_proxy", "socks5://all:1"}}, "http", {"socks5://all:1", ""}},
        {"http address takes HTTP_PROXY",
         {{"HTTP_PROXY", "http://h:1"}, {"HTTPS_PROXY", "http://s:1"}},
         "http",
         {"http://h:1", ""}},
        {"empty value counts as unset",
         {{"HTTPS_PROXY", ""}, {"https_proxy", "http://low:1"}},
         "https",
         {"http://low:1", ""}},
        {"NO_PROXY passed on",
         {{"HTTPS_PROXY", "http://p:1"}, {"NO_PROXY", "a.example,.b.example"}, {"no_proxy", "z"}},
         "https",
         {"http://p:1", "a.example,.b.example"}},
        {"no_proxy lower",
         {{"HTTPS_PROXY", "http://p:1"}, {"no_proxy", "127.0.0.1"}},
         "https",
         {"http://p:1", "127.0.0.1"}},
        {"REQUEST_METHOD disables every proxy",
         {{"REQUEST_METHOD", "GET"}, {"HTTPS_PROXY", "http://p:1"}, {"ALL_PROXY", "http://a:1"}},
         "https",
         {}},
        {"REQUEST_METHOD even when empty",
         {{"REQUEST_METHOD", ""}, {"HTTPS_PROXY", "http://p:1"}},
         "https",
         {}},
    };
    for (const auto& c : cases) {
        // The lookup reads only this row's map, so the real process environment never affects the
        // result. An absent name gives nullopt, which differs from a name that is present with an
        // empty value.
        auto lookup = [&](const std::string& n) -> std::optional<std::string> {
            auto it = c.env.find(n);
            if (it == c.env.end()) return std::nullopt;
            return it->second;
        };
        // Streaming the row name into the failure message shows which row broke.
        EXPECT_EQ(proxy_from_env(c.scheme, lookup), c.expected) << c.name;
    }
}
