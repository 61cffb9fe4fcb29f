#pragma once
// The built front end, stored in the executable: every file of ui/dist as one
// Brotli stream under its absolute path ("/index.html"), found through a
// perfect-hash index. Read-only; any thread may look up at once, and each
// lookup decodes into a buffer of its own (nothing decoded is kept).
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

#include "config/asset_index.h"

namespace qiro::config {

struct EmbeddedAsset {
  std::string_view key;
  std::span<const uint8_t> brotli_stream;
};

class EmbeddedAssetTable {
 public:
  // entries are in index order: entry i is the key whose position is i.
  constexpr EmbeddedAssetTable(uint64_t hash_key, std::span<const DisplacementPair> pairs,
                               std::span<const EmbeddedAsset> entries)
      : hash_key_(hash_key), pairs_(pairs), entries_(entries) {}

  // The decoded file, or nothing when the key is not stored (compared byte
  // for byte) or its stream does not decode completely.
  std::optional<std::vector<uint8_t>> lookup(std::string_view key) const;

  uint64_t hash_key() const { return hash_key_; }
  std::span<const DisplacementPair> pairs() const { return pairs_; }
  std::span<const EmbeddedAsset> entries() const { return entries_; }

 private:
  uint64_t hash_key_;
  std::span<const DisplacementPair> pairs_;
  std::span<const EmbeddedAsset> entries_;
};

// Decodes one complete Brotli stream; nothing when it is corrupt, ends early
// or is followed by further bytes.
std::optional<std::vector<uint8_t>> decode_brotli_stream(std::span<const uint8_t> stream);

// The front end this build embeds (generated from ui/dist).
const EmbeddedAssetTable& embedded_front_end();

}  // namespace qiro::config
