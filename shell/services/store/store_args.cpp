/*
 * Reads a command's named arguments from the request's JSON. args_object checks that the request
 * holds an object, and the other helpers each look up one member of that object. Every failure
 * comes back as an error text that names the argument and the command.
 */
#include "shell/services/store/store_args.h"

#include <cmath>

namespace shell::store {

// For name "rid", command "get" and why "missing required key rid" this gives "invalid args `rid`
// for command `get`: missing required key rid".
std::string invalid_arg(std::string_view name, std::string_view command, std::string_view why) {
    std::string s = "invalid args `";
    s += name;
    s += "` for command `";
    s += command;
    s += "`: ";
    s += why;
    return s;
}

namespace {
// The found part is the JSON type name, so a number given where text was asked gives "expected a
// string, found number".
std::string wrong_type(std::string_view expected, const nlohmann::json& found) {
    return "expected " + std::string(expected) + ", found " + found.type_name();
}
}  // namespace

std::expected<const nlohmann::json*, std::string> args_object(const InvokeRequest& request,
                                                              std::string_view command) {
    const nlohmann::json* args = request.json();
    if (!args || !args->is_object())
        return std::unexpected("invalid args for command `" + std::string(command) +
                               "`: expected an object of named arguments");
    return args;
}

std::expected<nlohmann::json, std::string> value_arg(const nlohmann::json& args,
                                                     std::string_view name,
                                                     std::string_view command) {
    auto it = args.find(name);
    if (it == args.end())
        return std::unexpected(invalid_arg(name, command, "missing required key " + std::string(name)));
    return *it;
}

std::expected<std::string, std::string> string_arg(const nlohmann::json& args, std::string_view name,
                                                   std::string_view command) {
    auto it = args.find(name);
    if (it == args.end())
        return std::unexpected(invalid_arg(name, command, "missing required key " + std::string(name)));
    if (!it->is_string()) return std::unexpected(invalid_arg(name, command, wrong_type("a string", *it)));
    return it->get<std::string>();
}

std::expected<std::uint32_t, std::string> rid_arg(const nlohmann::json& args,
                                                  std::string_view command) {
    auto it = args.find("rid");
    if (it == args.end()) return std::unexpected(invalid_arg("rid", command, "missing required key rid"));
    const auto& v = *it;
    // A non-number gets d = -1 so that the comparisons below still run. The check refuses
    // negatives, values above 4294967295 and fractions such as 3.5.
    double d = v.is_number() ? v.get<double>() : -1;
    if (!v.is_number() || d < 0 || d > 4294967295.0 || std::floor(d) != d)
        return std::unexpected(invalid_arg("rid", command, wrong_type("a resource id", v)));
    // A float that passed the check, such as 7.0, is cast from d. An integer is read directly,
    // since its range is already checked.
    return v.is_number_float() ? static_cast<std::uint32_t>(d) : v.get<std::uint32_t>();
}

}  // namespace shell::store
