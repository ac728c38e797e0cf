// embed-assets <dist folder> <output .cpp> [function name]
// Compresses every file of the folder and writes the asset table's C++ source.
#include <filesystem>
#include <fstream>
#include <iostream>

#include "tools/embed-assets/asset_source.h"

int main(int argc, char** argv) {
    if (argc < 3 || argc > 4) {
        std::cerr << "usage: embed-assets <dist folder> <output .cpp> [function name]\n";
        return 2;
    }
    try {
        const std::string function = argc == 4 ? argv[3] : "embedded_asset_descriptor";
        const std::string source = embed::asset_table_source(embed::read_folder(argv[1]), function);
        const std::filesystem::path output = argv[2];
        if (output.has_parent_path()) std::filesystem::create_directories(output.parent_path());
        std::ofstream file(output, std::ios::binary);
        file << source;
        return file.flush() ? 0 : 1;
    } catch (const std::exception& e) {
        std::cerr << "embed-assets: " << e.what() << '\n';
        return 1;
    }
}
