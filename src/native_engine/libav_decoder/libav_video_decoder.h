#pragma once
// Decode stage: the codec context, opened in hardware when allowed and
// possible, else in software (libvpx-vp9 for VP9 WebM with alpha).
#include <functional>

#include "native_engine/libav_decoder/libav_handles.h"
#include "native_engine/libav_decoder/libav_input.h"
#include "native_engine/libav_decoder/libav_shared.h"
#include "platform/system/result.h"

namespace qiro::libav {

class VideoDecoder {
 public:
  using FrameSink = std::function<Result<void>(AVFrame*)>;

  static Result<VideoDecoder> open(const Input& input, const LibavDecoderConfig& config);

  bool hardware_active() const { return hardware_active_; }
  // Each frame stands alone (HAP): draining at the end of the input loses
  // nothing a later frame needs.
  bool intra_only() const { return intra_only_; }

  // Decodes HAP on `threads` frame threads from the next packet on, the
  // frames in flight handed to `sink` first; other codecs keep FFmpeg's
  // default of one thread.
  Result<void> use_threads(const Input& input, int threads, const FrameSink& sink);
  // Frames the frame threads may hold past the last one handed out.
  int64_t frames_held_back() const { return intra_only_ ? threads_ - 1 : 0; }

  // Sends one packet and hands every frame that comes out to `sink`. A
  // packet the decoder calls invalid is skipped; a full decoder is emptied
  // and the packet sent again. Only other refusals fail.
  Result<void> decode_packet(const AVPacket* packet, const FrameSink& sink);
  // Drains the frames held back at the end of the input, once until the
  // next flush: a second end-of-stream would only answer end of file.
  Result<void> drain(const FrameSink& sink);
  void flush();

  // Moves a hardware frame to memory when needed; answers the frame to convert.
  Result<AVFrame*> to_system_memory(AVFrame* frame, std::atomic<uint64_t>& transfer_ns);

 private:
  VideoDecoder(CodecContextPtr context, bool hardware);
  Result<void> receive_all(const FrameSink& sink);

  CodecContextPtr context_;
  bool hardware_active_;
  bool intra_only_;
  int threads_ = 1;
  bool drained_ = false;
  FramePtr frame_{av_frame_alloc()};
  FramePtr transferred_{av_frame_alloc()};
};

}  // namespace qiro::libav
