/*
 * Parses JSON text from the page through nlohmann's SAX interface, counting nesting so that the
 * first level past kMaxPageJsonDepth stops the parse. mend_lone_surrogates first rewrites lone
 * surrogate escapes, copying the text only when it finds one, and parse_page_json feeds the copy
 * or the original to a BoundedDom.
 */
#include "shell/bridge/page_json.h"

#include <cstring>

#include "shell/bridge/text.h"

namespace shell {
namespace {

using json = nlohmann::json;

// nlohmann's own DOM builder, with a count of open arrays and objects in front of it.
class BoundedDom {
  public:
    // With exceptions off, a parse error only marks the builder as errored, and parse_page_json
    // checks that after the parse.
    explicit BoundedDom(json& root) : dom_(root, /*allow_exceptions=*/false) {}

    bool null() { return dom_.null(); }
    bool boolean(bool v) { return dom_.boolean(v); }
    bool number_integer(json::number_integer_t v) { return dom_.number_integer(v); }
    bool number_unsigned(json::number_unsigned_t v) { return dom_.number_unsigned(v); }
    bool number_float(json::number_float_t v, const json::string_t& s) {
        return dom_.number_float(v, s);
    }
    bool string(json::string_t& v) { return dom_.string(v); }
    bool binary(json::binary_t& v) { return dom_.binary(v); }
    bool key(json::string_t& v) { return dom_.key(v); }
    // open() runs before the inner builder sees the container, so the level that is too deep is
    // never built; returning false ends sax_parse.
    bool start_object(std::size_t n) { return open() && dom_.start_object(n); }
    bool end_object() {
        // The count drops on every close, so it tracks the current depth, not the number of
        // containers; e.g. "[[],[]]" reaches 2.
        --depth_;
        return dom_.end_object();
    }
    bool start_array(std::size_t n) { return open() && dom_.start_array(n); }
    bool end_array() {
        --depth_;
        return dom_.end_array();
    }
    template <class Exception>
    bool parse_error(std::size_t at, const std::string& token, const Exception& e) {
        return dom_.parse_error(at, token, e);
    }

    bool too_deep() const { return too_deep_; }
    bool errored() const { return dom_.is_errored(); }

  private:
    bool open() {
        if (++depth_ <= kMaxPageJsonDepth) return true;
        too_deep_ = true;
        return false;
    }

    nlohmann::detail::json_sax_dom_parser<json> dom_;
    std::size_t depth_ = 0;
    bool too_deep_ = false;
};

// The value of four hexadecimal digits, or -1.
int hex4(const char* p) {
    int v = 0;
    for (int i = 0; i < 4; ++i) {
        const int d = hex_digit(p[i]);
        if (d < 0) return -1;
        v = v * 16 + d;
    }
    return v;
}

}  // namespace

std::optional<std::string> mend_lone_surrogates(std::string_view text) {
    std::optional<std::string> mended;
    const char* const begin = text.data();
    const char* const end = begin + text.size();
    const char* p = begin;
    while (p < end) {
        p = static_cast<const char*>(std::memchr(p, '\\', static_cast<std::size_t>(end - p)));
        if (!p || end - p < 6) break;  // no room left for a \uXXXX escape
        if (p[1] != 'u') {
            p += 2;  // an escape of one character, an escaped backslash included
            continue;
        }
        const int unit = hex4(p + 2);
        // Values outside D800..DFFF, including the -1 of a malformed escape, are left for the
        // parser to judge.
        if (unit < 0xD800 || unit > 0xDFFF) {
            p += 6;
            continue;
        }
        if (unit <= 0xDBFF && end - p >= 12 && p[6] == '\\' && p[7] == 'u') {
            const int low = hex4(p + 8);
            if (low >= 0xDC00 && low <= 0xDFFF) {
                p += 12;  // a pair: one character beyond the basic plane
                continue;
            }
        }
        // The replacement is as long as the escape, so the text can be mended in place.
        if (!mended) mended.emplace(text);
        std::memcpy(mended->data() + (p - begin) + 2, "fffd", 4);
        p += 6;
    }
    return mended;
}

std::expected<json, PageJsonError> parse_page_json(std::string_view text) {
    const std::optional<std::string> mended = mend_lone_surrogates(text);
    const std::string_view input = mended ? std::string_view(*mended) : text;
    json value;
    BoundedDom dom(value);
    const bool ok = json::sax_parse(input.begin(), input.end(), &dom, json::input_format_t::json,
                                    /*strict=*/true);
    // Too deep is tested first, because stopping at the depth limit also leaves the parse marked
    // as failed.
    if (dom.too_deep()) return std::unexpected(PageJsonError::TooDeep);
    if (!ok || dom.errored()) return std::unexpected(PageJsonError::NotJson);
    return value;
}

std::string too_deep_reason() {
    return "nested deeper than " + std::to_string(kMaxPageJsonDepth) + " levels";
}

}  // namespace shell
