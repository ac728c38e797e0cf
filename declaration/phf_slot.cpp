/*
 * Finds a key's slot in a perfect hash table. The siphash13_128 hash of the key's bytes splits
 * into 32-bit parts: one picks a displacement pair, and two are mixed with that pair and reduced
 * modulo len.
 */
#include "declaration/asset_table.h"
#include "declaration/siphash.h"

namespace declaration {

std::optional<std::size_t> phf_slot(std::uint64_t hash_key, std::span<const Displacement> disps,
                                    std::size_t len, std::string_view key) {
    // This check also keeps both modulo operations below away from zero.
    if (disps.empty() || len == 0) return std::nullopt;
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    const SipHash128 h = siphash13_128(0, hash_key, bytes);
    const auto g = static_cast<std::uint32_t>(h.first >> 32);
    const auto f1 = static_cast<std::uint32_t>(h.first);
    const auto f2 = static_cast<std::uint32_t>(h.second);
    const Displacement& d = disps[g % disps.size()];
    const std::uint32_t mixed = d.d1 * f1 + d.d2 + f2;  // wraps at 32 bits
    return mixed % len;
}

}  // namespace declaration
