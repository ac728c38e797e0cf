#pragma once
// The built front-end files, uncompressed, linked into the reference program as they are.
#include <cstddef>
#include <span>
#include <string_view>

namespace bench {

struct PlainFile {
    std::string_view path;  // with a leading "/"
    const unsigned char* data;
    std::size_t size;
};

std::span<const PlainFile> plain_files();

}  // namespace bench
