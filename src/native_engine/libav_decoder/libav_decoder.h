#pragma once
// The in-process FFmpeg decoder: a worker thread decodes the clip around
// the requested time into a frame ring; the tick takes frames from it.
#include <memory>
#include <thread>

#include "native_engine/decoder_backend.h"
#include "native_engine/decoder_request_state.h"
#include "native_engine/libav_decoder/libav_shared.h"

namespace qiro {

class LibavDecoder final : public DecoderBackend {
 public:
  // Starts the worker; fails with "failed to start libavcodec worker: {}".
  static Result<std::unique_ptr<LibavDecoder>> start(LibavDecoderConfig config);
  ~LibavDecoder() override;

  LibavDecoder(const LibavDecoder&) = delete;
  LibavDecoder& operator=(const LibavDecoder&) = delete;

  void request_window(double t, double end, bool playing, uint64_t activeClipCount, uint64_t activeAlphaDecoderCount,
                      uint64_t budgetBytes) override;
  Result<FrameChoice> frame_at(double t) override;
  Result<FrameChoice> wait_for_exact_frame(double t) override;
  uint64_t frame_byte_size() const override;
  DecoderDiagnostics decoder_diagnostics() const override;
  std::vector<std::pair<int64_t, int64_t>> ready_frame_indices() const override;
  // The worker's error once it has ended with one: no frame comes any more.
  std::optional<std::string> failure() const override;

 private:
  explicit LibavDecoder(const LibavDecoderConfig& config);
  int64_t index_of(double t) const;

  std::shared_ptr<LibavShared> shared_;
  std::thread worker_;
  double fps_;
  uint32_t width_;
  uint32_t height_;
  NativeAlphaMode alpha_mode_;
  DecoderRequestState request_state_;
  double published_start_ = 0.0;
  double published_end_ = 0.0;
};

}  // namespace qiro
