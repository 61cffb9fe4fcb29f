/*
 * Turns decoded pictures into tightly packed planes and files them in the shared ring under their
 * clip time. The first picture fixes the source layout, the colours and the route, and a later
 * picture with another layout is refused. present runs convert, then copy_planes, and takes the
 * ring lock only for the insert, so the pixel work is done with the ring unlocked. What convert
 * returns is either the caller's own frame or converted_, which the next conversion overwrites, so
 * the bytes are copied out before present returns.
 */
#include "native_engine/libav_decoder/libav_frame_presenter.h"

#include <algorithm>
#include <chrono>
#include <cstring>

extern "C" {
#include <libavutil/opt.h>
}

#include "native_engine/frame_index.h"

namespace qiro::libav {
namespace {

uint64_t nanoseconds_since(std::chrono::steady_clock::time_point started) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
}

// Drops the padding FFmpeg may leave at the end of each line and returns where the next plane
// starts. With row_bytes 3 and line_size 32, rows read from offsets 0, 32 and 64 land at 0, 3 and
// 6, and the answer is out + 9.
uint8_t* copy_plane(uint8_t* out, const uint8_t* source, int line_size, size_t row_bytes, size_t rows) {
  for (size_t row = 0; row < rows; ++row) std::memcpy(out + row * row_bytes, source + row * line_size, row_bytes);
  return out + row_bytes * rows;
}

struct ScalerColours {
  YuvMatrix source_matrix;
  bool source_full;
  YuvMatrix target_matrix;
  bool target_full;
};

// The scaler sws_getContext makes with bilinear filtering, with `threads`
// slice threads: each works on its own rows of the same whole frame, so the
// bytes are those of one thread. It reads and writes the given matrices and
// ranges; an RGB side ignores its matrix and, as in ffmpeg's own filters,
// is given as not full range.
ScalerPtr scaler_for(int format, int source_width, int source_height, int width, int height, AVPixelFormat target,
                     int threads, const ScalerColours& colours) {
  ScalerPtr scaler(sws_alloc_context());
  if (!scaler) return scaler;
  const std::pair<const char*, int64_t> options[] = {
      {"srcw", source_width}, {"srch", source_height}, {"src_format", format},
      {"dstw", width},        {"dsth", height},        {"dst_format", target},
      {"sws_flags", SWS_BILINEAR}, {"threads", threads}};
  // The options have to be in place before sws_init_context, which builds the scaler and its slice
  // threads from them.
  for (const auto& [name, value] : options) {
    if (av_opt_set_int(scaler.get(), name, value, 0) < 0) return nullptr;
  }
  if (sws_init_context(scaler.get(), nullptr, nullptr) < 0) return nullptr;
  // Brightness 0 with contrast and saturation 1 << 16, which is 1.0 in 16.16 fixed point, leaves
  // the picture's levels to the matrices and ranges alone.
  if (sws_setColorspaceDetails(scaler.get(), sws_getCoefficients(swscale_colorspace(colours.source_matrix)),
                               colours.source_full, sws_getCoefficients(swscale_colorspace(colours.target_matrix)),
                               colours.target_full, 0, 1 << 16, 1 << 16) < 0) {
    return nullptr;
  }
  return scaler;
}

// Format and size must be set first, since av_frame_get_buffer works out the planes from them.
// Alignment 0 lets FFmpeg choose the line size, so a line can be longer than its pixels.
Result<void> allocate(AVFrame* frame, AVPixelFormat format, int width, int height) {
  frame->format = format;
  frame->width = width;
  frame->height = height;
  if (int rc = av_frame_get_buffer(frame, 0); rc < 0) {
    return make_error("failed to convert decoded frame to YUV: " + error_text(rc));
  }
  return {};
}

}  // namespace

// config and shared are kept as references and must outlive the presenter. has_alpha_ is declared
// before pool_, so it is already set when the pool's buffer size is worked out.
FramePresenter::FramePresenter(const LibavDecoderConfig& config, LibavShared& shared, int conversion_threads)
    : config_(config),
      shared_(shared),
      target_format_(native_alpha_mode_has_alpha(config.alpha_mode) ? AV_PIX_FMT_YUVA420P : AV_PIX_FMT_YUV420P),
      has_alpha_(native_alpha_mode_has_alpha(config.alpha_mode)),
      conversion_threads_(std::max(1, conversion_threads)),
      // The ring's frames come back to it as they leave the ring and the tick.
      pool_(FrameBytesPool::create(frame_byte_size_of(config.width, config.height, has_alpha_), 2)) {}

// A scaler's thread count is settled when it is initialised, so a new count drops both scalers and
// the next convert makes them again. The source layout, route and intermediate frames stay. Counts
// below 1 become 1.
void FramePresenter::use_threads(int conversion_threads) {
  conversion_threads = std::max(1, conversion_threads);
  if (conversion_threads == conversion_threads_) return;
  conversion_threads_ = conversion_threads;
  scaler_.reset();
  rgb_scaler_.reset();
}

Result<void> FramePresenter::make_scalers() {
  const int width = static_cast<int>(config_.width), height = static_cast<int>(config_.height);
  const ColourDescription target = compositor_colour();
  const bool source_full = source_colour_.full_range && !source_colour_.rgb;
  const ScalerColours to_target{source_colour_.matrix, source_full, target.matrix, target.full_range};
  if (route_ == Route::OnePass) {
    scaler_ = scaler_for(source_->format, source_->width, source_->height, width, height, target_format_,
                         conversion_threads_, to_target);
  } else {
    const AVPixelFormat rgb = has_alpha_ ? AV_PIX_FMT_GBRAP : AV_PIX_FMT_GBRP;
    // This pass names the source's matrix on both sides and only leaves Y'CbCr and scales; the
    // change to the compositor's matrix happens in the second pass, which works at an unchanged
    // size.
    scaler_ = scaler_for(source_->format, source_->width, source_->height, width, height, rgb, conversion_threads_,
                         {source_colour_.matrix, source_full, source_colour_.matrix, false});
    rgb_scaler_ = scaler_for(rgb, width, height, width, height, target_format_, conversion_threads_,
                             {target.matrix, false, target.matrix, target.full_range});
    // convert looks at scaler_ alone to decide whether scalers exist, so on this route it may only
    // be set when both passes are ready.
    if (!rgb_scaler_) scaler_.reset();
  }
  if (!scaler_) return make_error("failed to convert decoded frame to YUV: no scaler for this format and size");
  return {};
}

Result<const AVFrame*> FramePresenter::convert(const AVFrame* frame) {
  const int width = static_cast<int>(config_.width), height = static_cast<int>(config_.height);
  if (!source_) {
    // Made once, from the first frame's own format, size and colours.
    source_ = {frame->format, frame->width, frame->height};
    source_colour_ = colour_description_of(frame->colorspace, frame->color_range, frame->format, frame->width,
                                           frame->height, frame->color_primaries, frame->color_trc);
    const ColourDescription target = compositor_colour();
    const bool target_colours = !source_colour_.rgb && source_colour_.matrix == target.matrix &&
                                source_colour_.full_range == target.full_range;
    // Skipping the scaler needs everything to match at once: matrix, range, pixel format and size.
    // One differing pixel of width is enough to send the clip through a conversion.
    if (target_colours && frame->format == target_format_ && frame->width == width && frame->height == height) {
      route_ = Route::AsItIs;
    } else {
      // The condition covers both tests before the choice: RGB or an equal matrix takes one pass.
      // A BT.709 full range clip therefore goes OnePass, while a BT.601 clip goes ThroughRgb even
      // when its size already fits.
      route_ = source_colour_.rgb || source_colour_.matrix == target.matrix ? Route::OnePass : Route::ThroughRgb;
      if (auto made = allocate(converted_.get(), target_format_, width, height); !made) return make_error(made.error());
      if (route_ == Route::ThroughRgb) {
        auto made_rgb = allocate(rgb_.get(), has_alpha_ ? AV_PIX_FMT_GBRAP : AV_PIX_FMT_GBRP, width, height);
        if (!made_rgb) return make_error(made_rgb.error());
        // The second pass reads a column past an odd width: it reads black.
        for (int plane = 0; plane < 4 && rgb_->data[plane]; ++plane) {
          // The whole line size is cleared, padding included, and planar RGB is not subsampled, so
          // each plane has the full height in rows.
          std::memset(rgb_->data[plane], 0, static_cast<size_t>(rgb_->linesize[plane]) * height);
        }
      }
    }
  }
  // The scaler reads whole rows of the first frame's layout.
  if (*source_ != SourceLayout{frame->format, frame->width, frame->height}) {
    return make_error("failed to convert decoded frame to YUV: the frame format changed mid-stream");
  }
  // No scaler is made on this route and convert_ns keeps its earlier value.
  if (route_ == Route::AsItIs) return frame;
  if (!scaler_) {
    if (auto made = make_scalers(); !made) return make_error(made.error());
  }
  const auto started = std::chrono::steady_clock::now();
  int rc = 0;
  if (route_ == Route::OnePass) {
    rc = sws_scale_frame(scaler_.get(), converted_.get(), frame);
  } else {
    rc = sws_scale_frame(scaler_.get(), rgb_.get(), frame);
    // The second pass runs only after a good first one, so rc holds the error of the pass that
    // failed.
    if (rc >= 0) rc = sws_scale_frame(rgb_scaler_.get(), converted_.get(), rgb_.get());
  }
  shared_.convert_ns = nanoseconds_since(started);
  if (rc < 0) return make_error("failed to convert decoded frame to YUV: " + error_text(rc));
  return converted_.get();
}

// Lays the planes out one after another: Y, U, V and then alpha at full size. A 4x4 picture takes
// 16 + 4 + 4 = 24 bytes, or 40 with alpha; the pool's buffers must be at least that large.
DecodedFrame FramePresenter::copy_planes(const AVFrame* frame) const {
  const size_t w = config_.width, h = config_.height;
  // Chroma sizes round up so that an odd edge keeps its samples: a width of 5 gives 3 chroma
  // columns.
  const size_t cw = (w + 1) / 2, ch = (h + 1) / 2;
  auto bytes = pool_->take();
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
  DecodedFrame bytes = copy_planes(*frame);
  shared_.copy_ns = nanoseconds_since(started);

  // A picture timed before the stream's start counts as time 0 and is stored under that time's
  // index.
  const double time = std::max(seconds, 0.0);
  const int64_t index = frame_index_at(time, libav_frame_rate(config_.fps));
  {
    std::lock_guard lock(shared_.ring_mutex);
    // The size is read before the insert and under the same lock: with capacity 8 and 8 entries
    // held, this picture adds one to the dropped count.
    if (shared_.ring.entries.size() >= shared_.ring.capacity) ++shared_.ring_dropped_frames;
    insert_ring_frame(shared_.ring, std::move(bytes), index, time);
  }
  ++shared_.decoded_frames;
  return time;
}

}  // namespace qiro::libav
