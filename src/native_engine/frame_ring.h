#pragma once
// A decoder's queue of decoded frames in insertion order, bounded by a
// capacity in frames.
#include <cstdint>
#include <deque>
#include <optional>
#include <utility>
#include <vector>

#include "native_engine/decoded_frame/decoded_frame.h"

namespace qiro {

struct RingEntry {
  DecodedFrame frame;
  int64_t index = 0;
  double time = 0.0;  // seconds
};

struct FrameRing {
  std::deque<RingEntry> entries;
  uint64_t capacity = 64;
};

// Replaces the entry of the same index, appends, then drops from the front
// beyond the capacity. Answers the new count.
size_t insert_ring_frame(FrameRing& ring, DecodedFrame frame, int64_t index, double time);
void trim_ring_front(FrameRing& ring);
// Keeps, in order, the entries with start <= index <= end.
void retain_ring_window(FrameRing& ring, int64_t start, int64_t end);
// Takes the new capacity, then trims the front and keeps start..end.
void fit_ring_to_window(FrameRing& ring, uint64_t capacity, int64_t start, int64_t end);

const RingEntry* find_ring_exact(const FrameRing& ring, int64_t index);
// The entry with the greatest index not above `index`.
const RingEntry* find_ring_at_or_below(const FrameRing& ring, int64_t index);
std::vector<int64_t> ring_indices(const FrameRing& ring);

// Which frames a decoder keeps around the requested time, and how many it
// may hold under the cache budget.
struct FrameWindowRequest {
  uint64_t frame_bytes = 0;
  uint64_t active_clip_count = 0;
  uint64_t budget_bytes = 0;
  int64_t index = 0;  // the back end's frame index of t
  double t = 0.0;
  double end = 0.0;
  double fps = 0.0;
  bool playing = false;
  int64_t anchor = -1;  // the last handed-out (libav) or last decoded (cli) index
  std::optional<int64_t> last_shown_index;
};

struct FrameWindow {
  int64_t start = 0;
  int64_t end = 0;
  uint64_t capacity = 1;
};

inline constexpr uint64_t kMaxDecoderBudgetBytes = 2147483648ULL;

FrameWindow compute_frame_window(const FrameWindowRequest& request);

// Sorted, without duplicates, merged into inclusive runs of consecutive indices.
std::vector<std::pair<int64_t, int64_t>> sort_dedup_frame_indices(std::vector<int64_t> indices);

}  // namespace qiro
