#pragma once
// Present stage: a decoded picture becomes a DecodedFrame at the clip's size
// and pixel layout and goes into the ring.
#include "native_engine/native_libav_decoder/libav_handles.h"
#include "native_engine/native_libav_decoder/libav_shared.h"
#include "platform/system/result.h"

namespace qiro::libav {

// Threads each decoder's colour conversion uses.
int conversion_thread_count();

class FramePresenter {
 public:
  FramePresenter(const LibavDecoderConfig& config, LibavShared& shared);

  // Converts and stores `frame` whose clip time is `seconds`; answers that time.
  Result<double> present(const AVFrame* frame, double seconds);

 private:
  Result<const AVFrame*> convert(const AVFrame* frame);
  DecodedFrame copy_planes(const AVFrame* frame) const;

  const LibavDecoderConfig& config_;
  LibavShared& shared_;
  AVPixelFormat target_format_;
  bool has_alpha_;
  bool scaler_chosen_ = false;
  ScalerPtr scaler_;  // empty when frames already come at the clip's size and layout
  FramePtr converted_{av_frame_alloc()};
};

}  // namespace qiro::libav
