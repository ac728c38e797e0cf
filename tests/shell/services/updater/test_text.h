#pragma once
// Small text helpers shared by the updater tests.
#include <sodium.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

namespace updater_test {

// Standard base64 with padding, as the settings and manifests wrap key and signature files.
inline std::string b64(const std::string& text) {
    std::string out(sodium_base64_encoded_len(text.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
    sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(text.data()),
                      text.size(), sodium_base64_VARIANT_ORIGINAL);
    out.pop_back();  // the terminating NUL
    return out;
}

inline std::string read_file(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

}  // namespace updater_test
