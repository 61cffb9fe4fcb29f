#pragma once
// Which frames a decoder keeps around the requested time, and how many it
// may hold under the cache budget.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

namespace qiro {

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
