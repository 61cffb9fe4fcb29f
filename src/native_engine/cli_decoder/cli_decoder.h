#pragma once
// The child-process decoder: ffmpeg pipes raw frames from the requested
// time to a reader thread, which keeps them in a frame map and a ring.
#include <memory>
#include <thread>

#include "native_engine/cli_decoder/cli_reader.h"
#include "native_engine/decoder_backend.h"
#include "native_engine/decoder_request_state.h"
#include "native_engine/frame_ring.h"

namespace qiro {

class CliDecoder final : public DecoderBackend {
 public:
  // Never fails: without a reader thread it answers the placeholder.
  explicit CliDecoder(CliReaderConfig config);
  ~CliDecoder() override;

  CliDecoder(const CliDecoder&) = delete;
  CliDecoder& operator=(const CliDecoder&) = delete;

  void request_window(double t, double end, bool playing, uint64_t activeClipCount, uint64_t activeAlphaDecoderCount,
                      uint64_t budgetBytes) override;
  Result<FrameChoice> frame_at(double t) override;
  Result<FrameChoice> wait_for_exact_frame(double t) override;
  uint64_t frame_byte_size() const override;
  DecoderDiagnostics decoder_diagnostics() const override;
  std::vector<std::pair<int64_t, int64_t>> ready_frame_indices() const override;
  // ffmpeg could not be started (until a later request starts it), or there
  // is no reader.
  std::optional<std::string> failure() const override;

 private:
  int64_t index_of(double t) const;
  bool has_alpha() const { return native_alpha_mode_has_alpha(alpha_mode_); }
  void apply_window(const FrameWindow& window);
  std::optional<FrameChoice> frame_map_hit(int64_t index);

  std::shared_ptr<CliShared> shared_;
  std::shared_ptr<ChildSlot> slot_;
  std::thread reader_;
  double fps_;
  uint32_t width_;
  uint32_t height_;
  NativeAlphaMode alpha_mode_;
  DecoderRequestState request_state_;
};

}  // namespace qiro
