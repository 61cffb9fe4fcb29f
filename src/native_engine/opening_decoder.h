#pragma once
// A decoder whose source is checked and opened on a thread of its own, so
// that no open() of a clip path ever runs under the engine lock: a FIFO, a
// device or a network share that stops answering holds only that thread.
// Until the real decoder is there the clip has no frame (its last picture
// stays); a source that may not be opened is a lasting failure.
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "native_engine/decoder_backend.h"

namespace qiro {

struct OpeningShared;

class OpeningDecoder final : public DecoderBackend {
 public:
  // `open` runs on the opening thread; its error is the decoder's failure.
  using Open = std::function<Result<std::unique_ptr<DecoderBackend>>()>;
  OpeningDecoder(Open open, uint64_t frame_byte_size);
  // Never waits for the opening thread: a decoder that arrives later is
  // dropped there.
  ~OpeningDecoder() override;

  void request_window(double t, double end, bool playing, uint64_t activeClipCount, uint64_t activeAlphaDecoderCount,
                      uint64_t budgetBytes) override;
  Result<FrameChoice> frame_at(double t) override;
  // Waits for the opening first (a bake needs its exact frames).
  Result<FrameChoice> wait_for_exact_frame(double t) override;
  uint64_t frame_byte_size() const override { return frame_byte_size_; }
  DecoderDiagnostics decoder_diagnostics() const override;
  std::vector<std::pair<int64_t, int64_t>> ready_frame_indices() const override;
  std::optional<std::string> failure() const override;

 private:
  struct WindowRequest {
    double t, end;
    bool playing;
    uint64_t active, alpha, budget;
  };
  // Takes the opened decoder when it has arrived; true once there is one.
  bool take_opened();

  std::shared_ptr<OpeningShared> shared_;
  std::unique_ptr<DecoderBackend> decoder_;
  std::optional<std::string> failure_;
  std::optional<WindowRequest> last_request_;
  uint64_t frame_byte_size_;
};

}  // namespace qiro
