/*
 * Keeps decoded frames in arrival order and works out which indices a decoder should hold. A
 * caller turns a request into a window with compute_frame_window, applies it with
 * fit_ring_to_window, then looks frames up by index. Nothing here locks, so a ring shared between
 * threads needs the caller's mutex.
 */
#include "native_engine/frame_ring.h"

#include <algorithm>
#include <cmath>

#include "native_engine/frame_index.h"

namespace qiro {

size_t insert_ring_frame(FrameRing& ring, DecodedFrame frame, int64_t index, double time) {
  auto same = std::find_if(ring.entries.begin(), ring.entries.end(), [&](const RingEntry& e) { return e.index == index; });
  if (same != ring.entries.end()) ring.entries.erase(same);
  // A frame decoded again moves to the back as the newest arrival. At capacity 0 the trim drops
  // the new frame too and the answer is 0.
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

// Arrival order need not be index order, so the whole ring is scanned. The pointer dies with its
// entry.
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

FrameWindow compute_frame_window(const FrameWindowRequest& r) {
  const uint64_t frame_bytes = std::max<uint64_t>(r.frame_bytes, 1);
  const uint64_t active = std::max<uint64_t>(r.active_clip_count, 1);
  // An equal share per clip, never under one frame: 1073741824 bytes for 2 clips at 8294400 bytes
  // a frame gives 64.
  const uint64_t by_budget = std::max<uint64_t>(1, (std::min(r.budget_bytes, kMaxDecoderBudgetBytes) / active) / frame_bytes);

  const double rate = std::max(r.fps, 1.0);
  const double span = std::max(r.end - r.t, 0.0);  // NaN stays NaN: max(NaN, 0) is NaN here
  int64_t ahead = std::isnan(span) ? 0 : std::max<int64_t>(0, saturating_round_to_i64(std::ceil(span * rate)));
  int64_t behind = 1;
  if (r.playing) {
    ahead = saturating_add_i64(ahead, 3);
    behind = 6;
  }

  int64_t start = saturating_sub_i64(r.index, behind);
  // More than 5 frames past the anchor, the window reaches back to it or to an older shown frame:
  // index 100, anchor 90 and last shown 88 start at 88, not 94.
  if (r.playing && saturating_sub_i64(r.index, r.anchor) > 5) {
    const bool keep_shown = r.last_shown_index && *r.last_shown_index <= r.index && *r.last_shown_index < r.anchor;
    const int64_t keep = keep_shown ? *r.last_shown_index : r.anchor;
    start = std::min(keep, saturating_sub_i64(r.index, 6));
  }
  const int64_t window_end = saturating_add_i64(r.index, ahead);

  // A start pulled back needs more room: 16 ahead and 6 behind need 23 frames, but 88 to 116 needs
  // 29.
  const int64_t need_signed = std::max({saturating_add_i64(saturating_add_i64(ahead, behind), 1),
                                        saturating_add_i64(saturating_sub_i64(window_end, start), 1), int64_t{1}});
  const uint64_t capacity = std::min(static_cast<uint64_t>(need_signed), by_budget);
  return FrameWindow{start, window_end, capacity};
}

std::vector<std::pair<int64_t, int64_t>> sort_dedup_frame_indices(std::vector<int64_t> indices) {
  std::sort(indices.begin(), indices.end());
  indices.erase(std::unique(indices.begin(), indices.end()), indices.end());
  std::vector<std::pair<int64_t, int64_t>> runs;
  for (int64_t index : indices) {
    // Indices 7, 3, 4, 4 give the runs (3,4) and (7,7).
    if (!runs.empty() && index <= saturating_add_i64(runs.back().second, 1)) {
      runs.back().second = std::max(runs.back().second, index);
    } else {
      runs.emplace_back(index, index);
    }
  }
  return runs;
}

}  // namespace qiro
