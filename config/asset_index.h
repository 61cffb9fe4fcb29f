#pragma once
// The perfect-hash index of the embedded asset table, shared by the build-time
// generator and the run-time lookup so both place every key alike.
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace qiro::config {

struct DisplacementPair {
  uint32_t d1 = 0;
  uint32_t d2 = 0;
};

struct AssetKeyHashes {
  uint32_t g = 0;   // picks the displacement pair
  uint32_t f1 = 0;
  uint32_t f2 = 0;
};

// SipHash-1-3, 128-bit form, keys (0, hash_key): g and f1 are the upper and
// lower halves of the low 64 bits, f2 the lower half of the high 64 bits.
AssetKeyHashes asset_key_hashes(std::string_view key, uint64_t hash_key);

// The entry position of a key, or nothing for an empty index.
std::optional<size_t> asset_index_position(std::string_view key, uint64_t hash_key,
                                           std::span<const DisplacementPair> pairs, size_t entry_count);

struct AssetIndex {
  uint64_t hash_key = 0;
  std::vector<DisplacementPair> pairs;
  // order[position] = the index of the key (in the input list) stored there.
  std::vector<size_t> order;
};

// Chooses a hash key and displacement pairs that give every key its own
// position; deterministic for a given key list. Empty only if keys repeat.
std::optional<AssetIndex> build_asset_index(const std::vector<std::string>& keys);

}  // namespace qiro::config
