/*
 * Opens a decoder for the input's video stream, in hardware where allowed and otherwise in
 * software, and moves packets in and frames out. decode_packet and drain both finish in
 * receive_all, which lends each frame to the sink and releases it afterwards, so a sink must copy
 * or reference what it keeps. drained_ remembers that the end of stream was sent; a packet, a
 * flush or a new context clears it. After drain, flush must come before the next packet, because
 * FFmpeg refuses input once it is draining.
 */
#include "native_engine/libav_decoder/libav_video_decoder.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>

#include "native_engine/libav_decoder/libav_hardware.h"

namespace qiro::libav {
namespace {

// The extension is lowered first, so "clip.WEBM" counts too. Only the name is looked at, not the
// content.
bool is_webm_path(const std::string& path) {
  std::string extension = std::filesystem::path(path).extension().string();
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  return extension == ".webm";
}

Result<CodecContextPtr> context_from_parameters(const Input& input) {
  CodecContextPtr context(avcodec_alloc_context3(nullptr));
  if (!context) return make_error("failed to create decoder context: " + error_text(AVERROR(ENOMEM)));
  if (int rc = avcodec_parameters_to_context(context.get(), input.stream()->codecpar); rc < 0) {
    return make_error("failed to create decoder context: " + error_text(rc));
  }
  // The codec parameters do not carry the time base, so the decoder is told separately what unit
  // the packets' timestamps are in.
  context->pkt_timebase = input.stream()->time_base;
  return context;
}

Result<void> open_with(AVCodecContext* context, const AVCodec* codec) {
  if (!codec) return make_error(error_text(AVERROR_DECODER_NOT_FOUND));
  if (int rc = avcodec_open2(context, codec, nullptr); rc < 0) return make_error(error_text(rc));
  return {};
}

// HAP frames are independent chunks: no frame refers to another, so whole
// frames decode side by side on frame threads, and the context can be
// drained and opened again between two packets with another thread count
// without losing a frame. (Slice threads would leave each frame's chunk
// decompression on one thread.)
bool is_intra_only_hap(const AVCodecContext* context, bool hardware) {
  return !hardware && context->codec_id == AV_CODEC_ID_HAP;
}

// With vp9_webm_alpha set, libvpx-vp9 is tried first. The flag does not prove the stream is VP9:
// for another codec the open fails on the mismatched id and the default decoder is used. That
// second attempt gets a new context, since one whose open failed is not fit to be opened again.
Result<CodecContextPtr> open_software(const Input& input, bool vp9_webm_alpha, int threads = 1) {
  if (vp9_webm_alpha) {
    auto context = context_from_parameters(input);
    if (!context) return context;
    auto opened = open_with(context->get(), avcodec_find_decoder_by_name("libvpx-vp9"));
    if (opened) {
      std::fprintf(stdout, "[NativeEngineDiagnostics] libvpx-vp9 software decode enabled for VP9 alpha WebM\n");
      return context;
    }
    std::fprintf(stderr, "[NativeEngineDiagnostics] libvpx-vp9 decoder open failed; using default software decoder: %s\n",
                 opened.error().c_str());
  }
  auto context = context_from_parameters(input);
  if (!context) return context;
  // Threading must be chosen before avcodec_open2. Codecs other than HAP keep the context's
  // defaults, and threads has no effect on them.
  if (is_intra_only_hap(context->get(), false)) {
    context->get()->thread_count = threads;
    context->get()->thread_type = FF_THREAD_FRAME;
  }
  auto opened = open_with(context->get(), avcodec_find_decoder(context->get()->codec_id));
  if (!opened) return make_error("failed to open software video decoder: " + opened.error());
  return context;
}

// Said once per process: every decoder of a machine without hardware
// decoding would say it again.
void report_software_fallback(const std::string& line) {
  static std::atomic<bool> reported{false};
  if (!reported.exchange(true)) std::fprintf(stderr, "[NativeEngineDiagnostics] %s\n", line.c_str());
}

}  // namespace

// intra_only_ is read from context_ because the parameter is empty after the move; context_ must
// therefore be declared before it.
VideoDecoder::VideoDecoder(CodecContextPtr context, bool hardware)
    : context_(std::move(context)), hardware_active_(hardware), intra_only_(is_intra_only_hap(context_.get(), hardware)) {}

// A refused or failed hardware attempt is not an error of open: the reason is reported and
// software gets its own context. Only a failure to make a context or to open the software decoder
// reaches the caller.
Result<VideoDecoder> VideoDecoder::open(const Input& input, const LibavDecoderConfig& config) {
  auto context = context_from_parameters(input);
  if (!context) return make_error(context.error());
  if (!config.hardware_allowed) {
    report_software_fallback(std::string(kHardwareDecodeName) + " disabled or unsupported; using software decode");
  } else {
    auto hardware = open_hardware_decoder(context->get());
    if (hardware) {
      std::fprintf(stdout, "[NativeEngineDiagnostics] %s hardware decode enabled\n", kHardwareDecodeName);
      return VideoDecoder(std::move(*context), true);
    }
    report_software_fallback(hardware.error());
  }
  const bool vp9_webm_alpha = native_alpha_mode_has_alpha(config.alpha_mode) && is_webm_path(config.path);
  auto software = open_software(input, vp9_webm_alpha);
  if (!software) return make_error(software.error());
  return VideoDecoder(std::move(*software), false);
}

// Does nothing when the count is unchanged or the decoder is not software HAP. Otherwise the old
// context is drained into the sink, a new one is opened and only then replaces it, so a failed
// open leaves the old context in place. Call it between packets; the sink may receive frames
// during the call.
Result<void> VideoDecoder::use_threads(const Input& input, int threads, const FrameSink& sink) {
  threads = std::max(1, threads);
  if (threads == threads_ || !intra_only_) return {};
  // The frames still on the old threads come out first.
  if (auto drained = drain(sink); !drained) return drained;
  // No alpha flag is needed: only HAP gets this far, never VP9.
  auto context = open_software(input, false, threads);
  if (!context) return make_error(context.error());
  context_ = std::move(*context);
  threads_ = threads;
  // The new context has not been sent an end of stream, whatever the old one had.
  drained_ = false;
  return {};
}

Result<void> VideoDecoder::receive_all(const FrameSink& sink) {
  for (;;) {
    const int rc = avcodec_receive_frame(context_.get(), frame_.get());
    if (rc < 0) return {};  // no more output for now, end of stream or a decode error alike
    auto handled = sink(frame_.get());
    // Released before the sink's answer is checked, so a failing sink leaves no picture held in
    // frame_.
    av_frame_unref(frame_.get());
    if (!handled) return handled;
  }
}

Result<void> VideoDecoder::decode_packet(const AVPacket* packet, const FrameSink& sink) {
  for (;;) {
    const int rc = avcodec_send_packet(context_.get(), packet);
    if (rc == AVERROR(EAGAIN)) {
      // The decoder holds frames we have not taken yet: take them, then resend.
      if (auto received = receive_all(sink); !received) return received;
      // The same packet is sent again, as EAGAIN means it was not taken. Emptying the output makes
      // room for it.
      continue;
    }
    if (rc == AVERROR_INVALIDDATA) break;  // one corrupt packet does not end decoding
    if (rc < 0) return make_error("failed to submit video packet: " + error_text(rc));
    break;
  }
  // Reached after a corrupt packet as well, so frames finished from earlier packets are still
  // handed out.
  drained_ = false;
  return receive_all(sink);
}

Result<void> VideoDecoder::drain(const FrameSink& sink) {
  if (drained_) return {};
  // A null packet marks the end of the stream and makes the decoder give up the frames it held
  // back. AVERROR_EOF only says that it was already told, so it is not a failure.
  if (int rc = avcodec_send_packet(context_.get(), nullptr); rc < 0 && rc != AVERROR_EOF) {
    return make_error("failed to flush video decoder: " + error_text(rc));
  }
  drained_ = true;
  return receive_all(sink);
}

// For use after a seek: frames still inside the decoder are discarded, not handed out, and it
// accepts packets again even after a drain.
void VideoDecoder::flush() {
  avcodec_flush_buffers(context_.get());
  drained_ = false;
}

// Frames already in ordinary memory come back unchanged and leave transfer_ns alone. A VAAPI frame
// comes back as transferred_, which stays valid only until the next such call.
Result<AVFrame*> VideoDecoder::to_system_memory(AVFrame* frame, std::atomic<uint64_t>& transfer_ns) {
  if (!is_hardware_frame(frame)) return frame;
  // Emptied first so that the transfer allocates new buffers in a format the device can deliver.
  av_frame_unref(transferred_.get());
  const auto started = std::chrono::steady_clock::now();
  const int rc = av_hwframe_transfer_data(transferred_.get(), frame, 0);
  transfer_ns = std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now() - started).count();
  if (rc < 0) {
    return make_error(std::string("failed to transfer ") + kHardwareDecodeName +
                      " frame to system memory: " + error_text(rc));
  }
  // The transfer moves pixels only; timestamps and colour properties have to be copied separately,
  // and the later colour conversion depends on them.
  av_frame_copy_props(transferred_.get(), frame);
  return transferred_.get();
}

}  // namespace qiro::libav
