/*
 * Turns a decoded picture into tightly packed planes and stores them in the shared ring under its
 * frame index. present() drives it: convert() brings the picture to the clip's size and pixel
 * format, copy_planes() strips the row padding, and only the insertion runs under the ring mutex.
 * The first frame decides whether a scaler is needed, and that choice holds for the presenter's
 * whole life. The config and the shared state are held by reference and must outlive it.
 */
#include "native_engine/native_libav_decoder/libav_frame_presenter.h"

#include <chrono>
#include <cstring>

#include "native_engine/frame_index.h"

namespace qiro::libav {
namespace {

uint64_t nanoseconds_since(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
}

// Source rows lie line_size bytes apart, which may be more than row_bytes because of padding; the
// output rows touch. Returns the position just after the plane, where the next one starts.
uint8_t* copy_plane(uint8_t* out, const uint8_t* source, int line_size, size_t row_bytes, size_t rows) {
  for (size_t row = 0; row < rows; ++row) std::memcpy(out + row * row_bytes, source + row * line_size, row_bytes);
  return out + row_bytes * rows;
}

}  // namespace

int conversion_thread_count() { return 1; }

FramePresenter::FramePresenter(const LibavDecoderConfig& config, LibavShared& shared)
    : config_(config),
      shared_(shared),
      target_format_(native_alpha_mode_has_alpha(config.alpha_mode) ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P),
      has_alpha_(native_alpha_mode_has_alpha(config.alpha_mode)) {}

// The result is either the input frame itself or converted_, which the next conversion overwrites,
// so it has to be used before the next call.
Result<const AVFrame*> FramePresenter::convert(const AVFrame* frame) {
  const int width = static_cast<int>(config_.width), height = static_cast<int>(config_.height);
  if (!scaler_chosen_) {
    // Made once, from the first frame's own format and size.
    scaler_chosen_ = true;
    const bool same_layout = frame->format == target_format_ && frame->width == width && frame->height == height;
    if (!same_layout) {
      scaler_.reset(sws_getContext(frame->width, frame->height, static_cast<AVPixelFormat>(frame->format), width,
                                   height, target_format_, SWS_BILINEAR, nullptr, nullptr, nullptr));
      if (!scaler_) return make_error("failed to convert decoded frame to YUV: no scaler for this format and size");
      converted_->format = target_format_;
      converted_->width = width;
      converted_->height = height;
      if (int rc = av_frame_get_buffer(converted_.get(), 0); rc < 0) {
        return make_error("failed to convert decoded frame to YUV: " + error_text(rc));
      }
    }
  }
  // Without a scaler the planes are copied as they come, so a frame of another size or format
  // would be read with the wrong row and plane sizes.
  if (!scaler_) {
    if (frame->format != target_format_ || frame->width != width || frame->height != height) {
      return make_error("failed to convert decoded frame to YUV: the frame format changed mid-stream");
    }
    return frame;
  }
  const auto started = std::chrono::steady_clock::now();
  const int rows = sws_scale(scaler_.get(), frame->data, frame->linesize, 0, frame->height, converted_->data,
                             converted_->linesize);
  shared_.convert_ns = nanoseconds_since(started);
  // Zero rows is no error code of its own, so it is reported as EINVAL.
  if (rows <= 0) return make_error("failed to convert decoded frame to YUV: " + error_text(rows < 0 ? rows : AVERROR(EINVAL)));
  return converted_.get();
}

DecodedFrame FramePresenter::copy_planes(const AVFrame* frame) const {
  const size_t w = config_.width, h = config_.height;
  // Chroma rounds up, so an odd size keeps its last column and row: 1919 x 1079 gives planes of
  // 960 x 540.
  const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  auto bytes = FrameBytes::allocate(frame_byte_size_of(config_.width, config_.height, has_alpha_));
  uint8_t* out = bytes->data();
  out = copy_plane(out, frame->data[0], frame->linesize[0], w, h);
  out = copy_plane(out, frame->data[1], frame->linesize[1], cw, ch);
  out = copy_plane(out, frame->data[2], frame->linesize[2], cw, ch);
  if (has_alpha_) copy_plane(out, frame->data[3], frame->linesize[3], w, h);
  return bytes;
}

Result<double> FramePresenter::present(const AVFrame* decoded, double seconds) {
  auto frame = convert(decoded);
  if (!frame) return make_error(frame.error());
  const auto started = std::chrono::steady_clock::now();
  // The copy happens before the ring mutex is taken, so the lock is held only for the insertion.
  DecodedFrame bytes = copy_planes(*frame);
  shared_.copy_ns = nanoseconds_since(started);

  const double time = std::max(seconds, 0.0);
  const int64_t index = frame_index_at(time, libav_frame_rate(config_.fps));
  {
    std::lock_guard lock(shared_.ring_mutex);
    // A full ring has to give up a frame for the new one, so the loss is counted before the
    // insertion.
    if (shared_.ring.entries.size() >= shared_.ring.capacity) ++shared_.ring_dropped_frames;
    insert_ring_frame(shared_.ring, std::move(bytes), index, time);
  }
  ++shared_.decoded_frames;
  return time;
}

}  // namespace qiro::libav
