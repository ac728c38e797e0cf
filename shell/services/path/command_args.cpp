/*
 * Wraps one invoke request and its command name to read typed arguments. Each reader returns
 * either the value or an error text from shell::invalid_args that names the key and the command.
 * Required values go through the shared readers string_arg and arg_value. Optional ones go through
 * optional, which treats a missing body, a non-object body, an absent key and null alike. The path
 * readers add path_text's NUL check on top of the string readers. request_ is held by reference,
 * so a CommandArgs must not outlive its request.
 */
#include "shell/services/path/command_args.h"

#include "shell/bridge/args.h"
#include "shell/services/path/path_text.h"

namespace services {
using nlohmann::json;

CommandArgs::CommandArgs(std::string_view command, const shell::InvokeRequest& request)
    : command_(command), request_(request) {}

std::string CommandArgs::error(std::string_view key, std::string_view reason) const {
    return shell::invalid_args(key, command_, reason);
}

// For a number given where a string belongs, the reason reads "invalid type: <description of the
// value>, expected a string".
std::string CommandArgs::invalid_type(std::string_view key, const json& v,
                                      std::string_view expected) const {
    return error(
        key, "invalid type: " + shell::describe_json(v) + ", expected " + std::string(expected));
}

// The returned pointer points into the request's JSON body and is valid only while the request is.
const json* CommandArgs::optional(std::string_view key) const {
    const json* body = request_.json();
    if (!body || !body->is_object()) return nullptr;
    auto it = body->find(key);
    if (it == body->end() || it->is_null()) return nullptr;
    return &*it;
}

std::expected<std::string, std::string> CommandArgs::string(std::string_view key) const {
    return shell::string_arg(request_, command_, key);
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_string(
    std::string_view key) const {
    const json* v = optional(key);
    if (!v) return std::optional<std::string>();
    if (!v->is_string()) return std::unexpected(invalid_type(key, *v, "a string"));
    return std::optional(v->get<std::string>());
}

// Only JSON integers pass; a float such as 2.0 is refused as "an integer" type error.
std::expected<long long, std::string> CommandArgs::integer(std::string_view key) const {
    auto v = shell::arg_value(request_, command_, key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_number_integer()) return std::unexpected(invalid_type(key, **v, "an integer"));
    return (*v)->get<long long>();
}

std::expected<std::vector<std::string>, std::string> CommandArgs::strings(
    std::string_view key) const {
    auto v = shell::arg_value(request_, command_, key);
    if (!v) return std::unexpected(v.error());
    if (!(*v)->is_array()) return std::unexpected(invalid_type(key, **v, "a sequence of strings"));
    std::vector<std::string> out;
    out.reserve((*v)->size());
    // The first non-string element fails the whole list, and its own value is named in the error.
    for (const auto& e : **v) {
        if (!e.is_string()) return std::unexpected(invalid_type(key, e, "a string"));
        out.push_back(e.get<std::string>());
    }
    return out;
}

std::expected<std::string, std::string> CommandArgs::path(std::string_view key) const {
    auto p = string(key);
    // A missing or wrong-typed key fails with the string error before any NUL check.
    if (!p) return p;
    if (auto refused = services::path::nul_refusal(*p)) return std::unexpected(*refused);
    return p;
}

std::expected<std::optional<std::string>, std::string> CommandArgs::optional_path(
    std::string_view key) const {
    auto p = optional_string(key);
    // An absent or null value passes through as nothing without a NUL check.
    if (!p || !*p) return p;
    if (auto refused = services::path::nul_refusal(**p)) return std::unexpected(*refused);
    return p;
}

std::expected<std::vector<std::string>, std::string> CommandArgs::paths(
    std::string_view key) const {
    auto all = strings(key);
    if (!all) return all;
    for (const auto& p : *all)
        if (auto refused = services::path::nul_refusal(p)) return std::unexpected(*refused);
    return all;
}

std::expected<json, std::string> CommandArgs::object(std::string_view key) const {
    const json* v = optional(key);
    // Absent or null gives an empty object, so callers can read options without checking for
    // presence.
    if (!v) return json::object();
    if (!v->is_object()) return std::unexpected(invalid_type(key, *v, "a map"));
    return *v;
}

}  // namespace services
