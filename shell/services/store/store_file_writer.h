#pragma once
// Putting a store file on disk. The writer is an interface so that tests can make a write fail.
#include <expected>
#include <filesystem>
#include <string>
#include <string_view>

namespace shell::store {

class StoreFileWriter {
public:
    virtual ~StoreFileWriter() = default;
    virtual std::expected<void, std::string> write(const std::filesystem::path& file,
                                                   std::string_view content) = 0;
};

// Creates the directory with its parents, writes a temporary file beside the target, flushes it
// to disk, renames it over the target and flushes the directory: a crash at any moment leaves
// either the old content or the new one, never a mix.
class AtomicFileWriter final : public StoreFileWriter {
public:
    std::expected<void, std::string> write(const std::filesystem::path& file,
                                           std::string_view content) override;
};

// Removes the temporary files that writers killed mid-write left beside the file. Only files of
// processes that are gone are touched: another instance may be writing its own at this moment.
void remove_stale_temporaries(const std::filesystem::path& file);

}  // namespace shell::store
