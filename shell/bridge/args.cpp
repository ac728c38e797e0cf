#include "shell/bridge/args.h"

#include <charconv>
#include <limits>

namespace shell {

namespace {

// Plain decimal notation, shortest text that reads back as the same double, and always with a
// decimal point: 1e3 reads "1000.0".
std::string float_text(double v) {
    char buf[400];
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::fixed);
    std::string out = ec == std::errc() ? std::string(buf, end) : std::to_string(v);
    if (out.find('.') == std::string::npos) out += ".0";
    return out;
}

std::string invalid_type(const nlohmann::json& v, std::string_view expected) {
    return "invalid type: " + describe_json(v) + ", expected " + std::string(expected);
}

}  // namespace

std::string describe_json(const nlohmann::json& v) {
    using T = nlohmann::json::value_t;
    switch (v.type()) {
        case T::null:
            return "null";
        case T::boolean:
            return v.get<bool>() ? "boolean `true`" : "boolean `false`";
        case T::number_integer:
            return "integer `" + std::to_string(v.get<std::int64_t>()) + "`";
        case T::number_unsigned:
            return "integer `" + std::to_string(v.get<std::uint64_t>()) + "`";
        case T::number_float:
            return "floating point `" + float_text(v.get<double>()) + "`";
        case T::string:
            return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        case T::array:
            return "sequence";
        case T::binary:
            return "byte array";
        default:
            return "map";
    }
}

std::string invalid_args(std::string_view arg, std::string_view command, std::string_view reason) {
    return "invalid args `" + std::string(arg) + "` for command `" + std::string(command) +
           "`: " + std::string(reason);
}

std::expected<const nlohmann::json*, std::string> arg_value(const InvokeRequest& request,
                                                            std::string_view command,
                                                            std::string_view arg) {
    const std::string cmd(command), name(arg);
    const nlohmann::json* args = request.json();
    if (!args)
        return std::unexpected(invalid_args(
            arg, command,
            "command " + cmd + " expected a value for key " + name + " but the IPC call used a bytes payload"));
    if (args->is_object())
        if (auto it = args->find(name); it != args->end()) return &*it;
    return std::unexpected(invalid_args(arg, command, "command " + cmd + " missing required key " + name));
}

std::expected<std::string, std::string> string_arg(const InvokeRequest& request,
                                                   std::string_view command, std::string_view arg) {
    auto value = arg_value(request, command, arg);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string())
        return std::unexpected(invalid_args(arg, command, invalid_type(**value, "a borrowed string")));
    return (*value)->get<std::string>();
}

std::expected<std::uint32_t, std::string> u32_arg(const InvokeRequest& request,
                                                  std::string_view command, std::string_view arg) {
    auto value = arg_value(request, command, arg);
    if (!value) return std::unexpected(value.error());
    const nlohmann::json& v = **value;
    if (!v.is_number_integer()) return std::unexpected(invalid_args(arg, command, invalid_type(v, "u32")));
    bool fits = v.is_number_unsigned() ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                                       : v.get<std::int64_t>() >= 0 &&
                                             v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!fits)
        return std::unexpected(invalid_args(arg, command, "invalid value: " + describe_json(v) + ", expected u32"));
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

}  // namespace shell
