/*
 * Gives store tests a throwaway directory under the system temp directory, plus helpers that write
 * and read whole files in binary mode; the directory and everything written into it go away when
 * the TempDir is destroyed.
 */
#pragma once
// A fresh directory per test, removed afterwards.
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace store_test {

class TempDir {
public:
    TempDir() {
        std::string tmpl = (std::filesystem::temp_directory_path() / "velquist-store-XXXXXX").string();
        path_ = ::mkdtemp(tmpl.data());
    }
    // The error_code overload makes a failed removal silent, so the destructor never throws.
    ~TempDir() {
        std::error_code ec;
        std::filesystem::remove_all(path_, ec);
    }
    const std::filesystem::path& path() const { return path_; }

private:
    std::filesystem::path path_;
};

inline void write_file(const std::filesystem::path& p, const std::string& content) {
    // Missing parent directories are created first, so a test can write a nested path in one call.
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << content;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace store_test
