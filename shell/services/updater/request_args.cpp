/*
 * Turns the JSON arguments of the update commands into typed request options, checking each
 * member's type and range. read_check_args builds on read_download_args and adds proxy, target and
 * allowDowngrades. Each failure is wrapped by shell::invalid_args with the argument name and the
 * command, and the first bad member ends the parse.
 */
#include "shell/services/updater/request_args.h"

#include <cmath>

#include "shell/bridge/args.h"

namespace updater {
namespace {

using nlohmann::json;

// A non-object args value, a missing member and an explicit null are treated alike: each gives
// nullptr, so the option keeps its default.
const json* member(const json& args, const char* name) {
    if (!args.is_object()) return nullptr;
    auto it = args.find(name);
    return it == args.end() || it->is_null() ? nullptr : &*it;
}

std::string bad(const char* arg, const std::string& command, const std::string& reason) {
    return shell::invalid_args(arg, command, reason);
}

}  // namespace

std::expected<Headers, std::string> read_headers(const json& value) {
    Headers out;
    if (value.is_object()) {
        // nlohmann::json keeps object members sorted by name, so headers from an object come out
        // in that order, each name once.
        for (const auto& [name, v] : value.items()) {
            if (!v.is_string())
                return std::unexpected("invalid type: " + shell::describe_json(v) +
                                       ", expected a string");
            out.emplace_back(name, v.get<std::string>());
        }
        return out;
    }
    // The pair form keeps the given order and allows a name to appear more than once.
    if (value.is_array()) {
        for (const auto& pair : value) {
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() ||
                !pair[1].is_string())
                return std::unexpected("invalid type: " + shell::describe_json(pair) +
                                       ", expected a [name, value] pair");
            out.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
        return out;
    }
    return std::unexpected("invalid type: " + shell::describe_json(value) + ", expected a map");
}

std::expected<std::chrono::nanoseconds, std::string> read_timeout(const json& value) {
    using namespace std::chrono;
    // About 292 years fit in signed 64-bit nanoseconds; a longer wait is no wait at all.
    constexpr double kMaxSeconds = 9.0e9;
    if (value.is_number()) {
        double s = value.get<double>();
        // NaN, infinity, negatives and anything over 9e9 seconds are refused before conversion,
        // because converting an out-of-range double to an integer count has no defined result.
        if (!std::isfinite(s) || s < 0 || s > kMaxSeconds)
            return std::unexpected("invalid value: " + shell::describe_json(value) +
                                   ", expected a duration");
        // Fractions are kept: 1.5 becomes 1'500'000'000 ns.
        return duration_cast<nanoseconds>(duration<double>(s));
    }
    if (value.is_object()) {
        auto secs = value.find("secs");
        auto nanos = value.find("nanos");
        // Only integers count, so 2.0 and -1 are refused. The bounds are exclusive: secs must be
        // below 9e9 and nanos below one second.
        auto whole = [](const json& v, double below) {
            return v.is_number_integer() && v.get<std::int64_t>() >= 0 &&
                   static_cast<double>(v.get<std::int64_t>()) < below;
        };
        // secs is required in the object form; nanos may be left out and then counts as zero.
        if (secs == value.end() || !whole(*secs, kMaxSeconds) ||
            (nanos != value.end() && !whole(*nanos, 1e9)))
            return std::unexpected("invalid value: " + shell::describe_json(value) +
                                   ", expected a duration");
        // For example, {"secs": 3, "nanos": 250000000} gives 3.25 s.
        return seconds(secs->get<std::int64_t>()) +
               nanoseconds(nanos == value.end() ? 0 : nanos->get<std::int64_t>());
    }
    return std::unexpected("invalid type: " + shell::describe_json(value) +
                           ", expected a duration");
}

std::expected<RequestOptions, std::string> read_download_args(const json& args,
                                                              const std::string& command) {
    RequestOptions out;
    // Reader errors are wrapped with the member's name, so the message says which argument failed.
    if (const json* h = member(args, "headers")) {
        auto headers = read_headers(*h);
        if (!headers) return std::unexpected(bad("headers", command, headers.error()));
        out.headers = std::move(*headers);
    }
    if (const json* t = member(args, "timeout")) {
        auto timeout = read_timeout(*t);
        if (!timeout) return std::unexpected(bad("timeout", command, timeout.error()));
        out.timeout = *timeout;
    }
    return out;
}

std::expected<CheckArgs, std::string> read_check_args(const json& args,
                                                      const std::string& command) {
    CheckArgs out;
    // headers and timeout are read first, so their errors come before those of the members below.
    auto request = read_download_args(args, command);
    if (!request) return std::unexpected(request.error());
    out.request = std::move(*request);
    if (const json* p = member(args, "proxy")) {
        if (!p->is_string())
            return std::unexpected(
                bad("proxy", command,
                    "invalid type: " + shell::describe_json(*p) + ", expected a string"));
        // The proxy string is stored as given, without checking its form.
        out.request.proxy = p->get<std::string>();
    }
    if (const json* t = member(args, "target")) {
        if (!t->is_string())
            return std::unexpected(
                bad("target", command,
                    "invalid type: " + shell::describe_json(*t) + ", expected a string"));
        out.target = t->get<std::string>();
    }
    if (const json* d = member(args, "allowDowngrades")) {
        if (!d->is_boolean())
            return std::unexpected(
                bad("allowDowngrades", command,
                    "invalid type: " + shell::describe_json(*d) + ", expected a boolean"));
        out.allow_downgrades = d->get<bool>();
    }
    return out;
}

}  // namespace updater
