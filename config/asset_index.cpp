/*
 * Builds and reads a perfect hash by displacement: one hash groups the keys into buckets, and each
 * bucket gets a pair of numbers that sends its keys to free positions. build_asset_index tries one
 * hash key after another through try_hash_key until every bucket finds room. asset_index_position
 * repeats the same arithmetic with the stored pairs, so a change to the hashing, to displace or to
 * either modulus makes tables built earlier unreadable.
 */
#include "config/asset_index.h"

#include <algorithm>
#include <numeric>
#include <set>

#include "platform/system/siphash.h"

namespace qiro::config {

namespace {

// Five keys share a displacement pair on average.
constexpr size_t kKeysPerPair = 5;
constexpr int kHashKeyAttempts = 1 << 16;

// Unsigned arithmetic wraps modulo 2^32. d2 shifts all keys of a bucket alike, while d1 scales f1
// and so changes their spacing. With f1 = 7, f2 = 3, d1 = 2 and d2 = 1 the sum is 18, which is
// position 3 of 5.
uint32_t displace(uint32_t f1, uint32_t f2, uint32_t d1, uint32_t d2) { return d2 + f1 * d1 + f2; }

uint64_t splitmix64(uint64_t& state) {
  uint64_t z = (state += 0x9e3779b97f4a7c15ULL);
  z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ULL;
  z = (z ^ (z >> 27)) * 0x94d049bb133111ebULL;
  return z ^ (z >> 31);
}

std::optional<AssetIndex> try_hash_key(const std::vector<std::string>& keys, uint64_t hash_key) {
  const size_t count = keys.size();
  // Rounds up, so 11 keys get 3 pairs and a single key still gets one.
  const size_t pair_count = (count + kKeysPerPair - 1) / kKeysPerPair;
  std::vector<AssetKeyHashes> hashes;
  hashes.reserve(count);
  for (const std::string& key : keys) hashes.push_back(asset_key_hashes(key, hash_key));

  std::vector<std::vector<size_t>> buckets(pair_count);
  for (size_t i = 0; i < count; ++i) buckets[hashes[i].g % pair_count].push_back(i);
  std::vector<size_t> bucket_order(pair_count);
  std::iota(bucket_order.begin(), bucket_order.end(), 0);
  // The fullest buckets are placed first, while the table is emptiest. The stable sort keeps ties
  // in bucket order, so the result is reproducible.
  std::stable_sort(bucket_order.begin(), bucket_order.end(),
                   [&](size_t a, size_t b) { return buckets[a].size() > buckets[b].size(); });

  // count marks a free position, since key indices end at count - 1.
  AssetIndex index{hash_key, std::vector<DisplacementPair>(pair_count), std::vector<size_t>(count, count)};
  std::vector<size_t> positions;
  for (size_t bucket : bucket_order) {
    bool placed = false;
    for (uint32_t d1 = 0; d1 < count && !placed; ++d1) {
      for (uint32_t d2 = 0; d2 < count && !placed; ++d2) {
        positions.clear();
        bool fits = true;
        for (size_t key : buckets[bucket]) {
          size_t position = displace(hashes[key].f1, hashes[key].f2, d1, d2) % count;
          // order is written only once the whole bucket fits, so a clash between two keys of this
          // bucket shows up in positions alone.
          if (index.order[position] != count ||
              std::find(positions.begin(), positions.end(), position) != positions.end()) {
            fits = false;
            break;
          }
          positions.push_back(position);
        }
        if (!fits) continue;
        for (size_t i = 0; i < positions.size(); ++i) index.order[positions[i]] = buckets[bucket][i];
        index.pairs[bucket] = {d1, d2};
        placed = true;
      }
    }
    if (!placed) return std::nullopt;
  }
  return index;
}

}  // namespace

AssetKeyHashes asset_key_hashes(std::string_view key, uint64_t hash_key) {
  const SipHash128 hash = SipHasher13::hash128(0, hash_key, std::span(reinterpret_cast<const uint8_t*>(key.data()), key.size()));
  return {static_cast<uint32_t>(hash.low >> 32), static_cast<uint32_t>(hash.low), static_cast<uint32_t>(hash.high)};
}

// A key that was never stored gets a position too, so the caller must compare it with the key
// found there.
std::optional<size_t> asset_index_position(std::string_view key, uint64_t hash_key,
                                           std::span<const DisplacementPair> pairs, size_t entry_count) {
  if (pairs.empty() || entry_count == 0) return std::nullopt;
  const AssetKeyHashes hashes = asset_key_hashes(key, hash_key);
  const DisplacementPair& pair = pairs[hashes.g % pairs.size()];
  return displace(hashes.f1, hashes.f2, pair.d1, pair.d2) % entry_count;
}

std::optional<AssetIndex> build_asset_index(const std::vector<std::string>& keys) {
  if (keys.empty()) return AssetIndex{};
  // Equal keys hash alike under every hash key, so no attempt could separate them.
  if (std::set<std::string>(keys.begin(), keys.end()).size() != keys.size()) return std::nullopt;
  uint64_t seed = 0x51524f;  // fixed, so a build reproduces its table
  for (int attempt = 0; attempt < kHashKeyAttempts; ++attempt) {
    if (auto index = try_hash_key(keys, splitmix64(seed))) return index;
  }
  return std::nullopt;
}

}  // namespace qiro::config
