#pragma once
// Taking a store file in: only a JSON object with nothing but white space after it counts.
#include <sys/stat.h>
#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string_view>

#include "shell/services/store/store_entries.h"

namespace shell::store {

// Deepest nesting a store file may hold (the top-level object counts as one). Anything deeper is
// refused as unreadable, so that no later recursive walk over a value can exhaust the stack.
inline constexpr std::size_t kMaxStoreDepth = 512;

// Which file stands under a name: a file written again through a rename is another inode, and
// one changed in place has another size or time.
struct FileStamp {
    bool exists = false;
    dev_t device = 0;
    ino_t inode = 0;
    off_t size = 0;
    long long modified_ns = 0;
    long long changed_ns = 0;
    bool operator==(const FileStamp&) const = default;
};

FileStamp stamp_of(const struct stat& st);

enum class StoreFileState { Missing, Loaded, Unreadable };

struct StoreFileContent {
    StoreFileState state = StoreFileState::Missing;
    StoreEntries entries;  // empty unless Loaded
    // The file that was read. Left empty when it changed in place while it was read, so that the
    // next save reads it again.
    FileStamp stamp;
};

StoreFileContent read_store_file(const std::filesystem::path& file);
// The same from a descriptor already open for reading, without blocking (a pipe reads nothing).
StoreFileContent read_store_file(int fd);

// Nothing when the text is not a store object: not JSON, not an object, a byte-order mark,
// characters after the object, invalid UTF-8, or nested deeper than kMaxStoreDepth.
std::optional<StoreEntries> parse_store_text(std::string_view text);

// Nesting depth of a value (a scalar is 0, "[]" is 1); walks without recursion.
std::size_t nesting_depth(const nlohmann::json& value);

}  // namespace shell::store
