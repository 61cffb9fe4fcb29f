#pragma once
// The engine's account of its own work, answered by get_native_diagnostics.
// Members carry the names of the keys they are written under.
#include <cstdint>
#include <string>
#include <unordered_map>
#include <vector>

namespace qiro {

struct NativeCacheRange {
  std::string clipId;
  double startMs = 0.0;
  double endMs = 0.0;
  std::string status;  // "ready" or "prefetching"
};

// A clip the engine does not play as the project asks, and why: "tooLarge"
// (its size is beyond the device or the memory budget; not drawn),
// "sourceRefused" (its source may not be opened; not drawn),
// "overBudget" (no decoder left for it within the cache budget; not drawn),
// "particlesLimited" (only part of its live particles were drawn).
struct NativeClipNotice {
  std::string clipId;
  std::string kind;
  std::string detail;
};

// An output window's renderer: whether it is paused (its window plays a
// bake) and how many frames it has presented into the window.
struct NativeWindowRenderer {
  std::string windowLabel;
  bool paused = false;
  uint64_t presentedFrames = 0;
};

struct NativeDiagnosticsSnapshot {
  std::string decoderBackend = "none";
  uint64_t decoderQueueDepth = 0;
  uint64_t workerDecodedFrames = 0;
  double hwTransferTimeMs = 0.0;
  double colorConvertTimeMs = 0.0;
  double frameCopyTimeMs = 0.0;
  int64_t decoderRequestedFrameIndex = -1;
  int64_t decoderNearestReadyFrameIndex = -1;
  double decoderWindowStartMs = 0.0;
  double decoderWindowEndMs = 0.0;
  double workerDecodeFps = 0.0;
  uint64_t ringDroppedFrames = 0;
  uint64_t decoderSeekCount = 0;
  bool diagnosticsLockContended = false;
  bool isPlaying = false;
  double decodeTimeMs = 0.0;
  double uploadTimeMs = 0.0;
  double renderTimeMs = 0.0;
  double gpuSubmitTimeMs = 0.0;
  double presentTimeMs = 0.0;
  double tickIntervalMs = 0.0;
  double maxTickIntervalMs = 0.0;
  double maxDecodeTimeMs = 0.0;
  double maxUploadTimeMs = 0.0;
  double maxRenderTimeMs = 0.0;
  double maxGpuSubmitTimeMs = 0.0;
  double maxPresentTimeMs = 0.0;
  double sourceFps = 0.0;
  double expectedFrameDurationMs = 0.0;
  double playbackDeltaMs = 0.0;
  double currentTimeMs = 0.0;
  int64_t requestedFrameIndex = -1;
  int64_t displayedFrameIndex = -1;
  int64_t displayedFrameLag = 0;
  uint64_t backwardDisplayedFrameJumps = 0;
  int64_t maxBackwardDisplayedFrameJump = 0;
  int64_t lastBackwardDisplayedFrameFrom = -1;
  int64_t lastBackwardDisplayedFrameTo = -1;
  double lastBackwardDisplayedFrameTimeMs = 0.0;
  uint64_t repeatedDisplayedFrames = 0;
  uint64_t fallbackFrames = 0;
  uint64_t droppedFrames = 0;
  double cacheHitRate = 0.0;
  uint64_t activeTextureMemoryBytes = 0;
  uint64_t activeClipCount = 0;
  uint64_t renderedFrames = 0;
  uint64_t frameSelectionCount = 0;
  uint64_t decodedFrames = 0;
  uint64_t cacheHits = 0;
  uint64_t cacheMisses = 0;
  uint64_t timelineUpdates = 0;
  std::vector<NativeCacheRange> cacheRanges;
  // Rebuilt every tick for the clips active in it.
  std::vector<NativeClipNotice> clipNotices;
  // Rebuilt every tick, by window label.
  std::vector<NativeWindowRenderer> windowRenderers;

  // Never written: the frame index last shown per clip id, for counting
  // repeated frames and steps back.
  std::unordered_map<std::string, int64_t> last_displayed_frame_by_clip;
};

NativeDiagnosticsSnapshot default_native_diagnostics();

// One JSON object, keys in the order above, no white space.
std::string serialize_native_diagnostics(const NativeDiagnosticsSnapshot& snapshot);
std::string serialize_native_cache_range(const NativeCacheRange& range);
std::string serialize_native_clip_notice(const NativeClipNotice& notice);
std::string serialize_native_window_renderer(const NativeWindowRenderer& renderer);

// Counters never wrap: they stop at the largest value.
inline void saturating_add(uint64_t& counter, uint64_t amount) {
  counter = amount > UINT64_MAX - counter ? UINT64_MAX : counter + amount;
}

// a - b, held at the limits of i64 (displayedFrameLag).
inline int64_t saturating_sub(int64_t a, int64_t b) {
  int64_t out = 0;
  if (__builtin_sub_overflow(a, b, &out)) return b < 0 ? INT64_MAX : INT64_MIN;
  return out;
}

}  // namespace qiro
