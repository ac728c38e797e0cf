#pragma once
// Zip archives built in memory for the extraction tests.
#include <sys/stat.h>
#include <zip.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace updater_test {

struct ZipEntry {
    std::string name;
    std::string content;
    bool symlink = false;
};

inline std::vector<std::uint8_t> make_zip(const std::vector<ZipEntry>& entries,
                                          const std::filesystem::path& scratch) {
    int err = 0;
    zip_t* z = zip_open(scratch.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
    for (const auto& e : entries) {
        zip_int64_t index;
        if (e.name.ends_with('/')) {
            index = zip_dir_add(z, e.name.c_str(), ZIP_FL_ENC_UTF_8);
        } else {
            zip_source_t* src = zip_source_buffer(z, e.content.data(), e.content.size(), 0);
            index = zip_file_add(z, e.name.c_str(), src, ZIP_FL_ENC_UTF_8 | ZIP_FL_OVERWRITE);
        }
        if (e.symlink)
            zip_file_set_external_attributes(z, static_cast<zip_uint64_t>(index), 0, ZIP_OPSYS_UNIX,
                                             static_cast<zip_uint32_t>(S_IFLNK | 0777) << 16);
    }
    zip_close(z);
    std::ifstream in(scratch, std::ios::binary);
    std::vector<std::uint8_t> bytes((std::istreambuf_iterator<char>(in)),
                                    std::istreambuf_iterator<char>());
    std::filesystem::remove(scratch);
    return bytes;
}

// Overwrites the uncompressed size that the local header and the central directory record for
// the first entry, as an archive whose directory lies does.
inline void set_recorded_size(std::string& zip, std::uint32_t size) {
    auto put = [&](std::size_t at) {
        for (int i = 0; i < 4; ++i) zip[at + i] = static_cast<char>((size >> (8 * i)) & 0xff);
    };
    put(zip.find(std::string("PK\x03\x04", 4)) + 22);
    put(zip.find(std::string("PK\x01\x02", 4)) + 24);
}

}  // namespace updater_test
