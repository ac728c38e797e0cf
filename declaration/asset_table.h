#pragma once
// The front end's files, Brotli-compressed inside the executable, found through a perfect hash.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace declaration {

struct AssetRecord {
    std::string_view key;              // request path, begins with "/"
    std::span<const std::uint8_t> data;  // one Brotli stream
};

struct Displacement {
    std::uint32_t d1, d2;
};

template <class Entry>
struct PhfMap {
    std::uint64_t key = 0;
    std::span<const Displacement> disps;
    std::span<const Entry> entries;
};

enum class CspHashKind { Script, Style };
struct CspHash {
    CspHashKind kind;
    std::string_view text;  // "'sha256-...'"
};

struct PageHashes {
    std::string_view key;  // HTML asset key
    std::span<const CspHash> hashes;
};

// What the build generates and the start-up copies into the declaration.
struct AssetTableDescriptor {
    PhfMap<AssetRecord> index;
    std::span<const CspHash> global_hashes;
    PhfMap<PageHashes> page_hashes;
};

class AssetTable {
public:
    explicit AssetTable(AssetTableDescriptor d) : d_(d) {}

    void setup() const {}  // nothing to prepare for this table
    // Plain bytes decompressed at this call; nothing when absent or the stream is damaged.
    std::optional<std::vector<std::uint8_t>> get(std::string_view key) const;
    // Every record in slot order, with the stored (compressed) bytes.
    std::span<const AssetRecord> iter() const { return d_.index.entries; }
    std::vector<CspHash> csp_hashes(std::string_view html_key) const;

    const AssetTableDescriptor& descriptor() const { return d_; }

private:
    AssetTableDescriptor d_;
};

// Slot of a key under a perfect-hash map's key and displacements (SipHash-1-3, 128-bit).
std::optional<std::size_t> phf_slot(std::uint64_t hash_key, std::span<const Displacement> disps,
                                    std::size_t len, std::string_view key);

// Generated at build time from the front end's dist/ folder.
AssetTableDescriptor embedded_asset_descriptor();

}  // namespace declaration
