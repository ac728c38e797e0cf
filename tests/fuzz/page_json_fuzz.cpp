// JSON text as a page sends it to the bridge. Whatever the intake accepts is nested no deeper
// than its bound and survives every recursive walk the services make (copy, compare, dump, the
// store file's writer); it accepts exactly what the JSON parser accepts once lone surrogate
// escapes are mended, except values nested too deeply.
#include <string>

#include "shell/bridge/page_json.h"
#include "shell/services/store/store_file_reader.h"
#include "shell/services/store/store_format.h"
#include "tests/fuzz/fuzz_input.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string_view text = fuzz::as_text(data, size);
    const auto mended = shell::mend_lone_surrogates(text);
    if (mended) {
        fuzz::check(mended->size() == text.size(), "mending changed the text's length");
        fuzz::check(!shell::mend_lone_surrogates(*mended), "mending left a lone surrogate");
    }
    const std::string_view plain = mended ? std::string_view(*mended) : text;
    const auto reference = nlohmann::json::parse(plain.begin(), plain.end(), nullptr, false);

    auto value = shell::parse_page_json(text);
    if (!value) {
        if (value.error() == shell::PageJsonError::TooDeep) {
            fuzz::check(reference.is_discarded() ||
                            shell::store::nesting_depth(reference) > shell::kMaxPageJsonDepth,
                        "a value within the bound refused as too deep");
        } else {
            fuzz::check(reference.is_discarded(), "JSON the parser takes refused as not JSON");
        }
        return 0;
    }
    fuzz::check(!reference.is_discarded() && reference == *value, "the intake reads another value");
    fuzz::check(shell::store::nesting_depth(*value) <= shell::kMaxPageJsonDepth, "too deep a value");

    nlohmann::json copy = *value;
    fuzz::check(copy == *value, "a copy differs");
    const std::string dumped = copy.dump(2, ' ', false, nlohmann::json::error_handler_t::replace);
    fuzz::check(shell::parse_page_json(dumped).has_value(), "a dumped value does not read back");
    std::string stored;
    shell::store::append_json_value(stored, copy, 1);
    fuzz::check(shell::parse_page_json(stored).has_value(), "a stored value does not read back");
    return 0;
}
