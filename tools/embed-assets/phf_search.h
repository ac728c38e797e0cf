#pragma once
// Finds a hash key and displacement pairs under which every key has a slot of its own.
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "declaration/asset_table.h"

namespace embed {

struct PhfLayout {
    std::uint64_t hash_key = 0;
    std::vector<declaration::Displacement> disps;
    std::vector<std::size_t> order;  // order[slot] = index into the keys given
};

// `first`, when given, is the index of a key that must land in slot 0. Deterministic: the same
// keys always give the same layout.
std::optional<PhfLayout> search_phf(const std::vector<std::string>& keys,
                                    std::optional<std::size_t> first = std::nullopt);

}  // namespace embed
