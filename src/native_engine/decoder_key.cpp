/*
 * Joins the hashed path, size, rate, alpha mode and source offset into one string, so clips that
 * agree in all of them get equal keys.
 */
#include "native_engine/decoder_key.h"

#include <cmath>
#include <cstdio>

#include "native_engine/frame_index.h"
#include "platform/system/siphash.h"

namespace qiro {
namespace {

std::string six_decimals(double value) {
  if (std::isnan(value)) return "NaN";
  char text[400];
  // The largest double prints 309 digits before the point, so 400 bytes hold any value.
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

}  // namespace

uint64_t decoder_path_hash(const std::string& path) {
  SipHasher13 hasher(0, 0);
  hasher.write(path);
  const uint8_t terminator = 0xFF;
  hasher.write(std::span(&terminator, 1));
  return hasher.finish64();
}

DecoderKey format_decoder_key(const NativeClip& clip) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(decoder_path_hash(clip.path)));
  // A cut made without shifting the source keeps the key: sourceIn 2.5 with start 1.0 gives
  // 1500000, as does 3.5 with 2.0.
  const int64_t offset_us = saturating_round_to_i64((clip.sourceIn - clip.start) * 1000000.0);
  return std::string("path:") + hash + "|" + std::to_string(clip.width) + "x" + std::to_string(clip.height) +
         "|fps:" + six_decimals(clip.fps) + "|alpha:" + native_alpha_mode_debug_name(clip.alphaMode) +
         "|offset_us:" + std::to_string(offset_us);
}

}  // namespace qiro
