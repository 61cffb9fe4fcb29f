#pragma once
// A decoder's queue of decoded frames in insertion order, bounded by a
// capacity in frames.
#include <cstdint>
#include <deque>
#include <optional>
#include <vector>

#include "native_engine/decoded_frame.h"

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

}  // namespace qiro
