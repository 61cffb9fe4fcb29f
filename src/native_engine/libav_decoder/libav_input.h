#pragma once
// Demux stage: the opened file and its best video stream. Blocking reads
// give up once the decoder is told to stop.
#include <atomic>
#include <string>

#include "native_engine/libav_decoder/libav_handles.h"
#include "platform/system/result.h"

namespace qiro::libav {

class Input {
 public:
  static Result<Input> open(const std::string& path, const std::atomic<bool>& stop);

  // av_read_frame's answer: 0, AVERROR_EOF or another error.
  int read(AVPacket* packet) { return av_read_frame(context_.get(), packet); }
  // Lands on the last keyframe at or before `seconds` of clip time.
  Result<void> seek(double seconds);
  // Back to the first byte, for containers whose timestamp seek can land
  // after the first keyframe. Fails where the container cannot seek by byte.
  Result<void> rewind();

  int stream_index() const { return stream_index_; }
  AVStream* stream() const { return context_->streams[stream_index_]; }
  // Clip time of a stream timestamp: the stream's own start counts as 0.
  double seconds_of(int64_t timestamp) const;

 private:
  Input(FormatContextPtr context, int stream_index, double start_seconds)
      : context_(std::move(context)), stream_index_(stream_index), start_seconds_(start_seconds) {}

  FormatContextPtr context_;
  int stream_index_;
  double start_seconds_;
};

}  // namespace qiro::libav
