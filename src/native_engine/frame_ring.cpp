#include "native_engine/frame_ring.h"

#include <algorithm>

namespace qiro {

size_t insert_ring_frame(FrameRing& ring, DecodedFrame frame, int64_t index, double time) {
  auto same = std::find_if(ring.entries.begin(), ring.entries.end(), [&](const RingEntry& e) { return e.index == index; });
  if (same != ring.entries.end()) ring.entries.erase(same);
  ring.entries.push_back(RingEntry{std::move(frame), index, time});
  trim_ring_front(ring);
  return ring.entries.size();
}

void trim_ring_front(FrameRing& ring) {
  while (ring.entries.size() > ring.capacity) ring.entries.pop_front();
}

void retain_ring_window(FrameRing& ring, int64_t start, int64_t end) {
  std::erase_if(ring.entries, [&](const RingEntry& e) { return e.index < start || e.index > end; });
}

void fit_ring_to_window(FrameRing& ring, uint64_t capacity, int64_t start, int64_t end) {
  ring.capacity = capacity;
  trim_ring_front(ring);
  retain_ring_window(ring, start, end);
}

const RingEntry* find_ring_exact(const FrameRing& ring, int64_t index) {
  for (const RingEntry& e : ring.entries) {
    if (e.index == index) return &e;
  }
  return nullptr;
}

const RingEntry* find_ring_at_or_below(const FrameRing& ring, int64_t index) {
  const RingEntry* best = nullptr;
  for (const RingEntry& e : ring.entries) {
    if (e.index <= index && (!best || e.index > best->index)) best = &e;
  }
  return best;
}

std::vector<int64_t> ring_indices(const FrameRing& ring) {
  std::vector<int64_t> out;
  out.reserve(ring.entries.size());
  for (const RingEntry& e : ring.entries) out.push_back(e.index);
  return out;
}

}  // namespace qiro
