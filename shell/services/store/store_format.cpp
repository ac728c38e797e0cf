/*
 * Turns store entries into text by hand. append_object writes any range of key/value pairs, so it
 * serves both the StoreEntries top level, in first-insertion order, and nested nlohmann objects,
 * in their map's key order. append_json_value calls itself for arrays and objects, one depth level
 * deeper each time, and newline indents two blanks per level. format_store_file clears the
 * caller's buffer first, so a reused buffer keeps its capacity but none of its old text.
 */
#include "shell/services/store/store_format.h"

#include <charconv>
#include <cmath>

namespace shell::store {
namespace {

void newline(std::string& out, int depth) {
    out += '\n';
    out.append(static_cast<std::size_t>(depth) * 2, ' ');
}

template <class Number>
void append_number(std::string& out, Number n) {
    // 64 bytes is more than the longest int64, uint64 or shortest double text needs.
    char buf[64];
    // Without a format argument, to_chars gives the shortest text that reads back as the same
    // double, e.g. 0.1 becomes "0.1".
    auto [end, ec] = std::to_chars(buf, buf + sizeof buf, n);
    out.append(buf, ec == std::errc() ? end : buf);
}

// Members of an object (the store's top level or a nested object), keys already in order.
template <class Members>
void append_object(std::string& out, const Members& members, bool empty, int depth) {
    // Emptiness comes from the caller because StoreEntries and object_t are tested differently; an
    // empty object gets no line break inside.
    if (empty) {
        out += "{}";
        return;
    }
    out += '{';
    bool first = true;
    // Example: {"a": 1} at depth 0 gives "{", a newline, two blanks, "\"a\": 1", a newline, then
    // "}".
    for (const auto& [key, member] : members) {
        if (!first) out += ',';
        first = false;
        newline(out, depth + 1);
        append_json_string(out, key);
        out += ": ";
        append_json_value(out, member, depth + 1);
    }
    newline(out, depth);
    out += '}';
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
    static constexpr char hex[] = "0123456789abcdef";
    out += '"';
    // Bytes at or above 0x20, other than the quote and the backslash, pass through in one append
    // per run; UTF-8 bytes above 0x7f count as plain because u is unsigned.
    std::size_t plain = 0;  // start of the run of characters that go out as they are
    for (std::size_t i = 0; i < text.size(); ++i) {
        const auto u = static_cast<unsigned char>(text[i]);
        if (u >= 0x20 && u != '"' && u != '\\') continue;
        out.append(text, plain, i - plain);
        plain = i + 1;
        switch (u) {
            case '"': out += "\\\""; break;
            case '\\': out += "\\\\"; break;
            case '\b': out += "\\b"; break;
            case '\f': out += "\\f"; break;
            case '\n': out += "\\n"; break;
            case '\r': out += "\\r"; break;
            case '\t': out += "\\t"; break;
            default:
                out += "\\u00";
                out += hex[u >> 4];
                out += hex[u & 0xf];
        }
    }
    out.append(text, plain);
    out += '"';
}

void append_json_value(std::string& out, const nlohmann::json& value, int depth) {
    using T = nlohmann::json::value_t;
    switch (value.type()) {
        case T::object: {
            const auto& members = value.get_ref<const nlohmann::json::object_t&>();
            append_object(out, members, members.empty(), depth);
            return;
        }
        case T::array: {
            if (value.empty()) {
                out += "[]";
                return;
            }
            out += '[';
            bool first = true;
            for (const auto& element : value) {
                if (!first) out += ',';
                first = false;
                newline(out, depth + 1);
                append_json_value(out, element, depth + 1);
            }
            newline(out, depth);
            out += ']';
            return;
        }
        case T::string: append_json_string(out, value.get_ref<const std::string&>()); return;
        case T::boolean: out += value.get<bool>() ? "true" : "false"; return;
        // Each integer kind uses its own C++ type, so an unsigned value above the int64 range
        // prints unchanged.
        case T::number_integer: append_number(out, value.get<std::int64_t>()); return;
        case T::number_unsigned: append_number(out, value.get<std::uint64_t>()); return;
        case T::number_float: {
            double d = value.get<double>();
            if (std::isfinite(d)) {
                append_number(out, d);
                return;
            }
            out += "null";  // JSON has no infinities; parsed input never holds one
            return;
        }
        // Binary and discarded values have no form in a store file and go out as null.
        case T::null:
        case T::binary:
        case T::discarded: out += "null"; return;
    }
}

void format_store_file(const StoreEntries& entries, std::string& out) {
    out.clear();
    append_object(out, entries, entries.empty(), 0);
}

std::string format_store_file(const StoreEntries& entries) {
    std::string out;
    format_store_file(entries, out);
    return out;
}

}  // namespace shell::store
