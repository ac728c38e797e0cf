#pragma once
// Taking a store file in: only a JSON object with nothing but white space after it counts.
#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "shell/services/store/store_entries.h"

namespace shell::store {

// Deepest nesting a store file may hold (the top-level object counts as one). Anything deeper is
// refused as unreadable, so that no later recursive walk over a value can exhaust the stack.
inline constexpr std::size_t kMaxStoreDepth = 512;

enum class StoreFileState { Missing, Loaded, Unreadable };

struct StoreFileContent {
    StoreFileState state = StoreFileState::Missing;
    StoreEntries entries;  // empty unless Loaded
};

// A store file's bytes as they were read. Two reads that give the same bytes saw the same store,
// whatever became of its inode and times in between: a file system may hand a freed inode to the
// next file and stamp both with the same coarse clock tick.
struct StoreFileText {
    bool exists = false;    // something stands under the name
    bool readable = false;  // a regular file, read whole
    std::string text;
    bool operator==(const StoreFileText&) const = default;
};

// From a descriptor open for reading, without blocking (a pipe is not a regular file).
StoreFileText read_store_text(int fd);
StoreFileContent parse_store_file(const StoreFileText& file);
StoreFileContent read_store_file(const std::filesystem::path& file);

// Nothing when the text is not a store object: not JSON, not an object, a byte-order mark,
// characters after the object, invalid UTF-8, or nested deeper than kMaxStoreDepth.
std::optional<StoreEntries> parse_store_text(std::string_view text);

// Nesting depth of a value (a scalar is 0, "[]" is 1); walks without recursion.
std::size_t nesting_depth(const nlohmann::json& value);

}  // namespace shell::store
