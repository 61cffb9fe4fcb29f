#pragma once
// Present stage: a decoded picture becomes a DecodedFrame at the clip's size
// and pixel layout, in the compositor's colours, and goes into the ring.
#include <optional>

#include "media_tools/colour_description.h"
#include "native_engine/decoded_frame/decoded_frame.h"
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
  Result<void> make_scalers();

  // How the first frame reaches the compositor's BT.709 limited range:
  // as it is, in one scaler pass (RGB, or BT.709 in another range), or,
  // for another matrix, through RGB at the clip's size: the scaler does not
  // change the matrix between two Y'CbCr layouts exactly.
  enum class Route { AsItIs, OnePass, ThroughRgb };

  const LibavDecoderConfig& config_;
  LibavShared& shared_;
  AVPixelFormat target_format_;
  bool has_alpha_;
  int conversion_threads_;
  std::optional<SourceLayout> source_;  // the first frame's
  ColourDescription source_colour_;     // the first frame's, by the program's colour rule
  Route route_ = Route::AsItIs;
  ScalerPtr scaler_;      // made for the first frame, and again when the threads change
  ScalerPtr rgb_scaler_;  // the second pass of the route through RGB
  FramePtr rgb_{av_frame_alloc()};
  FramePtr converted_{av_frame_alloc()};
  std::shared_ptr<FrameBytesPool> pool_;
};

}  // namespace qiro::libav
