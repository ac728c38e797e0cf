/*
 * Reads named call arguments and builds the error texts for them. arg_value finds the member in
 * the call's JSON object. string_arg and u32_arg then check its type and range, and on failure
 * they wrap describe_json's wording in invalid_args. float_text gives doubles a plain decimal
 * form, so floating-point values in messages never show an exponent.
 */
#include "shell/bridge/args.h"

#include <charconv>
#include <limits>

namespace shell {

namespace {

// Plain decimal notation of the shortest digits that read back as the same double, always with
// a decimal point: 1e3 reads "1000.0", 2^64 "18446744073709552000.0".
std::string float_text(double v) {
    char buf[64];
    // Without a precision, to_chars writes the shortest digits that read back as the same double,
    // e.g. 1e3 as "1e+03".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v, std::chars_format::scientific);
    // Reached only if the 64-byte buffer is too small; to_string then gives fixed six-decimal
    // text.
    if (ec != std::errc()) return std::to_string(v);
    std::string_view sci(buf, static_cast<std::size_t>(end - buf));  // "-1.2345e+02"
    std::string sign;
    // The comma joins both steps under the one if.
    if (sci.front() == '-') sign = "-", sci.remove_prefix(1);
    auto e = sci.find('e');
    std::string digits;
    for (char c : sci.substr(0, e))
        if (c != '.') digits.push_back(c);
    int exponent = 0;
    auto exp_text = sci.substr(e + 1);
    if (exp_text.front() == '+') exp_text.remove_prefix(1);
    // "1e+03": digits "1", exponent 3, so point 4.
    std::from_chars(exp_text.data(), exp_text.data() + exp_text.size(), exponent);
    // The point goes after digit number exponent + 1.
    const int point = exponent + 1;
    std::string out;
    // 0.05 is "5e-02": exponent -2 gives point -1, and the result is "0." + "0" + "5" = "0.05".
    if (point <= 0) {
        out = "0." + std::string(static_cast<std::size_t>(-point), '0') + digits;
    } else if (static_cast<std::size_t>(point) >= digits.size()) {
        // 1e3: point 4 is at least 1 digit, so three zeros are added and the result is "1000.0".
        out = digits + std::string(static_cast<std::size_t>(point) - digits.size(), '0') + ".0";
    } else {
        // 123.45 is "1.2345e+02": digits "12345" and point 3 give "123.45".
        out = digits.substr(0, point) + "." + digits.substr(point);
    }
    return sign + out;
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
            // dump() with ensure_ascii false keeps the quotes and escapes. The replace handler
            // puts U+FFFD for invalid UTF-8 instead of throwing.
            return "string " + v.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
        case T::array:
            return "sequence";
        case T::binary:
            return "byte array";
        // Objects and any other remaining type read "map".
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
    // A null json() means the call carried a bytes payload.
    if (!args)
        return std::unexpected(invalid_args(arg, command,
                                            "command " + cmd + " expected a value for key " + name +
                                                " but the IPC call used a bytes payload"));
    // An argument set that is not an object gets the same "missing required key" text as an object
    // without the member.
    if (args->is_object())
        if (auto it = args->find(name); it != args->end()) return &*it;
    return std::unexpected(
        invalid_args(arg, command, "command " + cmd + " missing required key " + name));
}

std::expected<std::string, std::string> string_arg(const InvokeRequest& request,
                                                   std::string_view command, std::string_view arg) {
    auto value = arg_value(request, command, arg);
    if (!value) return std::unexpected(value.error());
    if (!(*value)->is_string())
        return std::unexpected(
            invalid_args(arg, command, invalid_type(**value, "a borrowed string")));
    return (*value)->get<std::string>();
}

std::expected<std::uint32_t, std::string> u32_arg(const InvokeRequest& request,
                                                  std::string_view command, std::string_view arg) {
    auto value = arg_value(request, command, arg);
    if (!value) return std::unexpected(value.error());
    const nlohmann::json& v = **value;
    // 5.0 fails here as "invalid type: floating point `5.0`, expected u32", while 5 passes on to
    // the range check.
    if (!v.is_number_integer())
        return std::unexpected(invalid_args(arg, command, invalid_type(v, "u32")));
    // Signed values must be 0 to 4294967295, and unsigned ones at most that. -1 and 4294967296
    // fail with "invalid value".
    bool fits = v.is_number_unsigned()
                    ? v.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()
                    : v.get<std::int64_t>() >= 0 &&
                          v.get<std::int64_t>() <= std::numeric_limits<std::uint32_t>::max();
    if (!fits)
        return std::unexpected(
            invalid_args(arg, command, "invalid value: " + describe_json(v) + ", expected u32"));
    // Reading a non-negative signed integer as uint64_t keeps its value.
    return static_cast<std::uint32_t>(v.get<std::uint64_t>());
}

}  // namespace shell
