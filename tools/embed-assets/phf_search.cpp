/*
 * Builds a perfect-hash layout for a fixed key set. search_phf draws hash keys from a fixed-seed
 * splitmix64 sequence and passes each to try_key until one succeeds. try_key spreads the keys into
 * buckets of about five by hash, then places the largest buckets first. For each bucket it tries
 * displacement pairs until every key in it maps, through declaration::phf_slot, to a free and
 * distinct slot. The result records the hash key, one displacement pair per bucket, and the key
 * index held in each slot.
 */
#include "tools/embed-assets/phf_search.h"

#include <algorithm>
#include <numeric>

#include "declaration/siphash.h"

namespace embed {
namespace {

constexpr std::size_t kKeysPerBucket = 5;
// The search gives up and returns nullopt after this many hash keys.
constexpr int kHashKeyAttempts = 100000;

// The bucket selector: the upper half of the hash's first word, as the lookup takes it.
std::uint32_t bucket_hash(std::uint64_t hash_key, const std::string& key) {
    const auto bytes = std::span(reinterpret_cast<const std::uint8_t*>(key.data()), key.size());
    return static_cast<std::uint32_t>(declaration::siphash13_128(0, hash_key, bytes).first >> 32);
}

// Adds a fixed increment to the state and mixes the result, so the same starting state always
// yields the same sequence of hash keys.
std::uint64_t splitmix64(std::uint64_t& state) {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ULL);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ULL;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBULL;
    return z ^ (z >> 31);
}

std::optional<PhfLayout> try_key(std::uint64_t hash_key, const std::vector<std::string>& keys,
                                 std::optional<std::size_t> first) {
    const std::size_t n = keys.size();
    // Rounds up, so 6 keys at 5 per bucket give 2 buckets.
    const std::size_t bucket_count = (n + kKeysPerBucket - 1) / kKeysPerBucket;
    std::vector<std::vector<std::size_t>> buckets(bucket_count);
    for (std::size_t i = 0; i < n; ++i)
        buckets[bucket_hash(hash_key, keys[i]) % bucket_count].push_back(i);
    std::vector<std::size_t> by_size(bucket_count);
    std::iota(by_size.begin(), by_size.end(), 0);
    // Fullest buckets go first, while the most slots are still free. The stable sort keeps
    // equal-sized buckets in index order, so the result stays deterministic.
    std::stable_sort(by_size.begin(), by_size.end(), [&](std::size_t a, std::size_t b) {
        return buckets[a].size() > buckets[b].size();
    });

    constexpr std::size_t kFree = static_cast<std::size_t>(-1);
    std::vector<std::size_t> slots(n, kFree);
    PhfLayout layout{hash_key, std::vector<declaration::Displacement>(bucket_count, {0, 0}), {}};
    const auto n32 = static_cast<std::uint32_t>(n);
    for (std::size_t b : by_size) {
        bool placed = false;
        // Both displacements range from 0 to n-1, so each bucket gets at most n*n tries before
        // this hash key is abandoned.
        for (std::uint32_t d1 = 0; d1 < n32 && !placed; ++d1) {
            for (std::uint32_t d2 = 0; d2 < n32 && !placed; ++d2) {
                // Slots come from the lookup's own function, so table and lookup cannot disagree.
                layout.disps[b] = {d1, d2};
                std::vector<std::size_t> taken;
                bool ok = true;
                for (std::size_t i : buckets[b]) {
                    const std::size_t slot =
                        *declaration::phf_slot(hash_key, layout.disps, n, keys[i]);
                    // When first is given, slot 0 is reserved for that key alone, and that key is
                    // accepted nowhere else.
                    const bool reserved = first && slot == 0 && i != *first;
                    const bool misplaced = first && i == *first && slot != 0;
                    if (slots[slot] != kFree || reserved || misplaced ||
                        std::ranges::find(taken, slot) != taken.end()) {
                        ok = false;
                        break;
                    }
                    taken.push_back(slot);
                }
                if (!ok) continue;
                // Slots are claimed only after the whole bucket fits, so a failed try leaves
                // earlier placements untouched.
                for (std::size_t j = 0; j < taken.size(); ++j) slots[taken[j]] = buckets[b][j];
                placed = true;
            }
        }
        // If any bucket has no fitting pair, this hash key is dropped and the caller tries the
        // next one.
        if (!placed) return std::nullopt;
    }
    layout.order = std::move(slots);
    return layout;
}

}  // namespace

std::optional<PhfLayout> search_phf(const std::vector<std::string>& keys,
                                    std::optional<std::size_t> first) {
    if (keys.empty()) return PhfLayout{};
    std::uint64_t state = 0x76656C7175697374ULL;  // fixed seed: same input, same table
    for (int attempt = 0; attempt < kHashKeyAttempts; ++attempt) {
        if (auto layout = try_key(splitmix64(state), keys, first)) return layout;
    }
    return std::nullopt;
}

}  // namespace embed
