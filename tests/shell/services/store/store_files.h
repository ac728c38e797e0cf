/*
 * Helpers the store tests use to write, read and list files on disk. write_file creates any
 * missing parent folders first. read_file returns the bytes unchanged. names_in lists a folder's
 * names in sorted order.
 */
#pragma once
// Whole-file reads and writes for the store tests.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "tests/shell/services/support/service_call.h"

namespace store_test {

using testing_support::TempDir;

inline void write_file(const std::filesystem::path& p, const std::string& content) {
    std::filesystem::create_directories(p.parent_path());
    // Binary mode avoids newline translation. The temporary stream closes at the end of the
    // statement, so the file is complete when the function returns.
    std::ofstream(p, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    // If the file cannot be opened, nothing is copied and the result is an empty string.
    ss << in.rdbuf();
    return ss.str();
}

// The names in a folder, sorted.
inline std::vector<std::string> names_in(const std::filesystem::path& dir) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(dir))
        names.push_back(e.path().filename().string());
    // directory_iterator gives no fixed order, so sorting makes the result comparable.
    std::sort(names.begin(), names.end());
    return names;
}

}  // namespace store_test
