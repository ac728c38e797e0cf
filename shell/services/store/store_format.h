#pragma once
// The store file's text: two blanks of indentation per level, one member or element per line,
// "{}" and "[]" when empty, no final newline. Written by hand because the escapes and number
// forms must not depend on a library's dump settings.
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/services/store/store_entries.h"

namespace shell::store {

std::string format_store_file(const StoreEntries& entries);
// Into a buffer the caller keeps: a store written again and again reuses the memory instead of
// growing a fresh multi-megabyte string (and faulting in its pages) on every save.
void format_store_file(const StoreEntries& entries, std::string& out);

// One value at the given depth (the depth of the line it starts on).
void append_json_value(std::string& out, const nlohmann::json& value, int depth);
void append_json_string(std::string& out, std::string_view text);

}  // namespace shell::store
