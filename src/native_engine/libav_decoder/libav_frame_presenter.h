#pragma once
// Present stage: a decoded picture becomes a DecodedFrame at the clip's size
// and pixel layout and goes into the ring.
#include <optional>

#include "native_engine/decoded_frame.h"
#include "native_engine/libav_decoder/libav_handles.h"
#include "native_engine/libav_decoder/libav_shared.h"
#include "platform/system/result.h"

namespace qiro::libav {

class FramePresenter {
 public:
  FramePresenter(const LibavDecoderConfig& config, LibavShared& shared, int conversion_threads);

  // Converts and stores `frame` whose clip time is `seconds`; answers that time.
  Result<double> present(const AVFrame* frame, double seconds);
  // The conversion's threads from the next frame on; the bytes stay the same.
  void use_threads(int conversion_threads);

 private:
  Result<const AVFrame*> convert(const AVFrame* frame);
  DecodedFrame copy_planes(const AVFrame* frame) const;

  struct SourceLayout {
    int format, width, height;
    bool operator==(const SourceLayout&) const = default;
  };
  Result<void> make_scaler();

  const LibavDecoderConfig& config_;
  LibavShared& shared_;
  AVPixelFormat target_format_;
  bool has_alpha_;
  int conversion_threads_;
  std::optional<SourceLayout> source_;  // the first frame's
  bool needs_scaler_ = false;  // false when frames already come at the clip's size and layout
  ScalerPtr scaler_;           // made for the first frame, and again when the threads change
  FramePtr converted_{av_frame_alloc()};
  std::shared_ptr<FrameBytesPool> pool_;
};

}  // namespace qiro::libav
