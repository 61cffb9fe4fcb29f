/*
 * Finds an asset by its perfect-hash position, confirms the key and decompresses its Brotli stream
 * in full. lookup takes the place from asset_index_position and the bytes from
 * decode_brotli_stream. A failure in either comes back as nothing, so a caller cannot tell a
 * missing key from a broken stream.
 */
#include "config/embedded_asset_table.h"

#include <algorithm>
#include <memory>

#include <brotli/decode.h>

namespace qiro::config {

namespace {

constexpr size_t kWorkingBufferSize = 4096;

struct DecoderDeleter {
  void operator()(BrotliDecoderState* state) const { BrotliDecoderDestroyInstance(state); }
};

}  // namespace

std::optional<std::vector<uint8_t>> decode_brotli_stream(std::span<const uint8_t> stream) {
  std::unique_ptr<BrotliDecoderState, DecoderDeleter> decoder(BrotliDecoderCreateInstance(nullptr, nullptr, nullptr));
  if (!decoder) return std::nullopt;
  std::vector<uint8_t> decoded;
  decoded.reserve(stream.size());
  uint8_t output[kWorkingBufferSize];
  size_t consumed = 0;
  for (;;) {
    // Input goes in at most one working buffer at a time.
    const size_t chunk = std::min(kWorkingBufferSize, stream.size() - consumed);
    const uint8_t* next_in = stream.data() + consumed;
    size_t available_in = chunk;
    uint8_t* next_out = output;
    size_t available_out = sizeof output;
    const BrotliDecoderResult result = BrotliDecoderDecompressStream(decoder.get(), &available_in, &next_in,
                                                                     &available_out, &next_out, nullptr);
    // available_in now holds what the decoder left unread: a chunk of 4096 with 96 left advances
    // consumed by 4000.
    consumed += chunk - available_in;
    decoded.insert(decoded.end(), output, next_out);
    switch (result) {
      case BROTLI_DECODER_RESULT_SUCCESS:
        // The Brotli stream ended before the input did, so further bytes follow it.
        if (consumed != stream.size()) return std::nullopt;
        return decoded;
      // The output buffer has just been copied into decoded, so the next round offers it whole
      // again.
      case BROTLI_DECODER_RESULT_NEEDS_MORE_OUTPUT:
        continue;
      case BROTLI_DECODER_RESULT_NEEDS_MORE_INPUT:
        if (consumed == stream.size()) return std::nullopt;  // ended early
        continue;
      case BROTLI_DECODER_RESULT_ERROR:
        return std::nullopt;
    }
  }
}

std::optional<std::vector<uint8_t>> EmbeddedAssetTable::lookup(std::string_view key) const {
  const auto position = asset_index_position(key, hash_key_, pairs_, entries_.size());
  if (!position) return std::nullopt;
  const EmbeddedAsset& entry = entries_[*position];
  // The index gives an unstored key some position too, and only this comparison tells it apart.
  if (entry.key != key) return std::nullopt;
  return decode_brotli_stream(entry.brotli_stream);
}

}  // namespace qiro::config
