#pragma once
// Where a store's file lives: the name the page gives, inside the app data directory.
#include <expected>
#include <filesystem>
#include <optional>
#include <string>

#include "shell/platform/fd.h"
#include "shell/services/store/store_file_reader.h"

namespace shell::store {

// Refuses names that would leave the directory (absolute, or with a ".." part), names with a NUL
// and names that name no file; "./a.json" and "a.json" resolve alike. No directory: "unknown
// path". Only the text is looked at.
std::expected<std::filesystem::path, std::string> resolve_store_path(
    const std::optional<std::filesystem::path>& data_dir, const std::string& name);

// The same name as the disk has it: links on the way may lead anywhere inside the directory but
// not out of it, and what the name reaches must be a regular file (or nothing yet). The result
// is the data directory as given joined with where the name really leads inside it.
std::expected<std::filesystem::path, std::string> resolve_store_file(
    const std::optional<std::filesystem::path>& data_dir, const std::string& name);

// A store file's folder, opened after the store's name has passed the same checks again and the
// folder itself was found beneath the real data directory. Every read and write of a save goes
// through the descriptor, so a folder swapped for a link after the check is never followed.
struct StoreFolder {
    platform::Fd dir;                 // open for reading; none when the folder does not exist yet
    std::string name;                 // the store file's name in it
    std::filesystem::path file;       // the store file, as messages name it
    std::filesystem::path real_base;  // where the data directory really is
    std::string shown;                // the store's name in refusals
};

// create: make the missing folders on the way, inside the ones that were checked. file_too:
// check what the name reaches as well (a file beside it is all that is wanted otherwise).
std::expected<StoreFolder, std::string> open_store_folder(
    const std::optional<std::filesystem::path>& data_dir, const std::string& name, bool create,
    bool file_too = true);

// The store file's bytes, read through its folder. A link is followed only where it stays inside
// the data directory; a file that leads out or is not a regular file is refused with the texts
// above.
std::expected<StoreFileText, std::string> read_store_text(const StoreFolder& folder);

}  // namespace shell::store
