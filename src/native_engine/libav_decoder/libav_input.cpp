/*
 * Opens a file with libavformat, picks its video stream and translates between clip time, which
 * starts at 0, and the file's own timestamps. open must succeed before anything else can be
 * called; seek adds the stream's start time and seconds_of takes it away again.
 */
#include "native_engine/libav_decoder/libav_input.h"

#include "native_engine/frame_index.h"
#include "native_engine/libav_decoder/libav_log.h"

namespace qiro::libav {
namespace {

// libavformat calls this during blocking work and gives up on a non-zero answer. Only the flag's
// address is kept, so the flag must outlive the Input.
int interrupt_when_stopped(void* stop) { return static_cast<const std::atomic<bool>*>(stop)->load() ? 1 : 0; }

}  // namespace

Result<Input> Input::open(const std::string& path, const std::atomic<bool>& stop) {
  install_repeat_counting_log();
  // Allocated by hand so that the interrupt callback is already in force while the file is being
  // opened and probed.
  AVFormatContext* raw = avformat_alloc_context();
  if (!raw) return make_error("failed to open video with libavformat: " + error_text(AVERROR(ENOMEM)));
  raw->interrupt_callback.callback = interrupt_when_stopped;
  raw->interrupt_callback.opaque = const_cast<std::atomic<bool>*>(&stop);
  // Files only: no URL, and no playlist inside a file that points at one.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "protocol_whitelist", "file", 0);
  // On failure avformat_open_input frees the context itself.
  const int opened = avformat_open_input(&raw, path.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) return make_error("failed to open video with libavformat: " + error_text(opened));
  FormatContextPtr context(raw);
  if (int rc = avformat_find_stream_info(context.get(), nullptr); rc < 0) {
    return make_error("failed to open video with libavformat: " + error_text(rc));
  }
  const int stream_index = av_find_best_stream(context.get(), AVMEDIA_TYPE_VIDEO, -1, -1, nullptr, 0);
  if (stream_index < 0) return make_error("video stream not found");
  AVStream* stream = context->streams[stream_index];
  // A start_time of 45000 in units of 1/90000 gives 0.5 seconds; a stream without one counts from
  // 0.
  const double start =
      stream->start_time == AV_NOPTS_VALUE ? 0.0 : static_cast<double>(stream->start_time) * av_q2d(stream->time_base);
  return Input(std::move(context), stream_index, start);
}

Result<void> Input::seek(double seconds) {
  // Stream -1 makes the unit microseconds: clip time 2.0 with a start of 0.5 gives 2500000.
  // Passing the target as the upper bound too keeps the seek from landing after it.
  const int64_t target = saturating_round_to_i64(std::trunc((seconds + start_seconds_) * 1000000.0));
  if (int rc = avformat_seek_file(context_.get(), -1, INT64_MIN, target, target, 0); rc < 0) {
    return make_error("libavformat seek failed: " + error_text(rc));
  }
  return {};
}

Result<void> Input::rewind() {
  if (int rc = av_seek_frame(context_.get(), -1, 0, AVSEEK_FLAG_BYTE); rc < 0) {
    return make_error("libavformat seek failed: " + error_text(rc));
  }
  return {};
}

double Input::seconds_of(int64_t timestamp) const {
  return static_cast<double>(timestamp) * av_q2d(stream()->time_base) - start_seconds_;
}

}  // namespace qiro::libav
