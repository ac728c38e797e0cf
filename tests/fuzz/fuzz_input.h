#pragma once
// Cutting one fuzz input into the pieces a target needs.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <unistd.h>
#include <cstdio>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace fuzz {

inline std::string_view as_text(const std::uint8_t* data, std::size_t size) {
    return {reinterpret_cast<const char*>(data), size};
}

// At most `count` pieces separated by `sep`; the last piece keeps any further separators.
inline std::vector<std::string_view> split(std::string_view text, char sep, std::size_t count) {
    std::vector<std::string_view> out;
    while (out.size() + 1 < count) {
        auto at = text.find(sep);
        if (at == std::string_view::npos) break;
        out.push_back(text.substr(0, at));
        text.remove_prefix(at + 1);
    }
    out.push_back(text);
    return out;
}

// A broken promise of the code under test: report it as a crash so the input is kept.
[[noreturn]] inline void fail(const char* what) {
    std::fprintf(stderr, "fuzz check failed: %s\n", what);
    std::abort();
}

inline void check(bool ok, const char* what) {
    if (!ok) fail(what);
}

// A new empty folder in the temporary folder, made once per process by the targets that write.
inline std::filesystem::path make_temp_folder(const char* prefix) {
    std::string pattern = (std::filesystem::temp_directory_path() / prefix).string() + "-XXXXXX";
    if (!mkdtemp(pattern.data())) fail("no temporary folder");
    return std::filesystem::canonical(pattern);
}

}  // namespace fuzz
