// A zipped update package: whatever it holds, nothing may land outside the folder it is
// unpacked into, and no link may be left inside it.
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "shell/services/updater/zip_extract.h"
#include "tests/fuzz/fuzz_input.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static const fs::path sandbox = fuzz::make_temp_folder("velquist-zip-fuzz");
    static const fs::path target = sandbox / "package";
    std::error_code ec;
    fs::remove_all(target, ec);
    fs::create_directory(target, ec);
    fuzz::check(!ec, "cannot make the package folder");

    // Small limits keep a zip bomb from filling the disk while still reaching the refusals.
    updater::ZipLimits limits{.max_entries = 64, .max_total_bytes = 4u << 20};
    auto result = updater::extract_zip(std::span(data, size), target, limits);
    if (result) (void)updater::find_installer(target);

    for (const auto& entry : fs::directory_iterator(sandbox)) {
        fuzz::check(entry.path() == target, "an entry was written beside the package folder");
    }
    for (auto it = fs::recursive_directory_iterator(target); it != fs::recursive_directory_iterator(); ++it) {
        fuzz::check(!it->is_symlink(), "a link was unpacked");
    }
    return 0;
}
