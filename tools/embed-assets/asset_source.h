#pragma once
// Writes the C++ source of an asset table from a folder of files.
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace embed {

struct InputFile {
    std::string key;  // "/" + path relative to the folder, "/"-separated
    std::vector<std::uint8_t> plain;
};

// Every regular file below `dir`, by key in byte order.
std::vector<InputFile> read_folder(const std::filesystem::path& dir);

// The whole generated source: the records in slot order ("/index.html" in slot 0 when present),
// the perfect-hash index, the script hashes of the scripts index.html loads, an empty per-page
// map, and `declaration::<function>()` returning the descriptor.
std::string asset_table_source(const std::vector<InputFile>& files, const std::string& function);

}  // namespace embed
