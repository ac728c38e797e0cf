#pragma once
// JSON text that comes from the page: call arguments, JSON bodies, JSON in headers. Every intake
// goes through parse_page_json, so that a deep value is refused before anything walks it
// recursively (copies, dumps and comparisons recurse once per level) and a lone UTF-16
// surrogate written by the page's JSON.stringify does not make the whole call fail.
#include <cstddef>
#include <expected>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

namespace shell {

// Deepest nesting a page value may hold ("[]" is one level). A walk over a value this deep takes
// about 180 KiB of stack in an optimised build and under 2 MiB with the sanitizers, well inside
// the 8 MiB the main thread and the workers have. It leaves room for a store value at the
// store's own limit inside its call's argument object.
inline constexpr std::size_t kMaxPageJsonDepth = 1024;

enum class PageJsonError { NotJson, TooDeep };

// The whole text as one JSON value (white space only around it). Nesting is counted while
// parsing and the parse stops at the first level too many.
std::expected<nlohmann::json, PageJsonError> parse_page_json(std::string_view text);

// "nested deeper than 1024 levels"
std::string too_deep_reason();

// The text with every "\uXXXX" escape of a lone surrogate (a high one not followed by an escaped
// low one, or a low one on its own) written as "\ufffd"; nothing when the text holds none, which
// is the usual case and costs one scan for backslashes.
std::optional<std::string> mend_lone_surrogates(std::string_view text);

}  // namespace shell
