#pragma once
// What every clip decoder offers the render tick. All calls come from the
// one thread running the tick; destruction stops the decoder's own thread
// and never waits for it (the decoder reaper joins it).
#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "native_engine/decoded_frame/decoded_frame.h"
#include "platform/system/result.h"

namespace qiro {

struct FrameChoice {
  std::optional<int64_t> displayedFrameIndex;  // absent only for the placeholder
  DecodedFrame frame;
  int64_t requestedFrameIndex = 0;
  bool exact = false;
  bool changed = false;
  bool fallback = false;
  bool ready = false;
};

struct DecoderDiagnostics {
  std::string decoderBackend;
  uint64_t queueDepth = 0;
  uint64_t workerDecodedFrames = 0;
  double readFrameMs = 0.0;
  double hwTransferTimeMs = 0.0;
  double colorConvertTimeMs = 0.0;
  double frameCopyTimeMs = 0.0;
  int64_t requestedFrameIndex = 0;
  int64_t latestDecodedFrameIndex = -1;
  double windowStartSeconds = 0.0;
  double windowEndSeconds = 0.0;
  double workerDecodeFps = 0.0;
  uint64_t ringDroppedFrames = 0;
  uint64_t decoderSeekCount = 0;
  uint64_t requestedPlaybackGeneration = 0;
  uint64_t consumedPlaybackGeneration = 0;
  uint64_t readyPlaybackGeneration = 0;
  bool exactCacheReady = false;
  bool exactRingReady = false;
  bool isEof = false;
};

class DecoderBackend {
 public:
  virtual ~DecoderBackend() = default;

  virtual void request_window(double t, double end, bool playing, uint64_t activeClipCount,
                              uint64_t activeAlphaDecoderCount, uint64_t budgetBytes) = 0;
  virtual Result<FrameChoice> frame_at(double t) = 0;
  virtual Result<FrameChoice> wait_for_exact_frame(double t) = 0;
  virtual uint64_t frame_byte_size() const = 0;
  virtual DecoderDiagnostics decoder_diagnostics() const = 0;
  virtual std::vector<std::pair<int64_t, int64_t>> ready_frame_indices() const = 0;
  // Why this decoder will never give a frame (its source may not be
  // opened), or none.
  virtual std::optional<std::string> failure() const { return std::nullopt; }
};

}  // namespace qiro
