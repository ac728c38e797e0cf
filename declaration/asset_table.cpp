/*
 * Answers lookups against the build-generated descriptor. Each lookup hashes the key to a slot,
 * then compares the key stored in that slot, because a slot alone does not prove the key is
 * present.
 */
#include "declaration/asset_table.h"

#include "declaration/brotli_decode.h"

namespace declaration {

std::optional<std::vector<std::uint8_t>> AssetTable::get(std::string_view key) const {
    const auto slot = phf_slot(d_.index.key, d_.index.disps, d_.index.entries.size(), key);
    if (!slot) return std::nullopt;
    const AssetRecord& record = d_.index.entries[*slot];
    if (record.key != key) return std::nullopt;
    return brotli_decode(record.data);
}

std::vector<CspHash> AssetTable::csp_hashes(std::string_view html_key) const {
    // Global hashes come first, so a page with no entry of its own still gets them.
    std::vector<CspHash> out(d_.global_hashes.begin(), d_.global_hashes.end());
    const auto& pages = d_.page_hashes;
    if (const auto slot = phf_slot(pages.key, pages.disps, pages.entries.size(), html_key)) {
        const PageHashes& page = pages.entries[*slot];
        if (page.key == html_key) out.insert(out.end(), page.hashes.begin(), page.hashes.end());
    }
    return out;
}

}  // namespace declaration
