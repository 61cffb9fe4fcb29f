#pragma once
// Frame indices: round(t * rate) half away from zero, NaN as 0, saturating
// at the limits of i64.
#include <cmath>
#include <cstdint>
#include <limits>

namespace qiro {

inline int64_t saturating_round_to_i64(double value) {
  if (std::isnan(value)) return 0;
  const double rounded = std::round(value);
  if (rounded >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
  if (rounded <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
  return static_cast<int64_t>(rounded);
}

inline int64_t frame_index_at(double seconds, double rate) { return saturating_round_to_i64(seconds * rate); }

// The rate each back end counts frames at.
inline double libav_frame_rate(double fps) { return std::max(fps, 1.0); }
inline double cli_frame_rate(double fps) { return fps > 0.0 ? fps : 30.0; }

inline int64_t saturating_add_i64(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_add_overflow(a, b, &out)) return b > 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return out;
}

inline int64_t saturating_sub_i64(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? std::numeric_limits<int64_t>::max() : std::numeric_limits<int64_t>::min();
  return out;
}

}  // namespace qiro
