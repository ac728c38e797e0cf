#pragma once
// Unpacks a zipped update package into its own folder.
#include <cstdint>
#include <expected>
#include <filesystem>
#include <span>
#include <string>

namespace updater {

struct ZipLimits {
    std::size_t max_entries = 4096;
    // Uncompressed: the sizes the directory records, and again the bytes as they are written.
    std::uint64_t max_total_bytes = 2ull << 30;
};

// Every entry must stay inside `dir`: absolute names, ".." components and symbolic links are
// refused before anything is written, and so is an archive whose directory records more than the
// limits allow; an entry that inflates beyond its recorded size fails as it is written. On a
// failure, what was written stays for the caller to remove. Failures read like the archive
// reader's own messages.
std::expected<void, std::string> extract_zip(std::span<const std::uint8_t> archive,
                                             const std::filesystem::path& dir,
                                             const ZipLimits& limits = {});

// The first regular file directly in `dir`, in directory order, named "*.exe" or "*.msi"
// (lower case only).
std::expected<std::filesystem::path, std::string> find_installer(const std::filesystem::path& dir);

inline constexpr const char* kNoBinaryInArchive =
    "binary for the current target not found in the archive";

}  // namespace updater
