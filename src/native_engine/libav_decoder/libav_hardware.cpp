/*
 * Makes VAAPI devices and ties them to codec contexts. The availability check makes a device only
 * to see that it can and releases it at once; opening a decoder makes another and gives the
 * context its own reference. A failed open can leave the context with the device and format
 * callback already set, so it should not be reused for software.
 */
#include "native_engine/libav_decoder/libav_hardware.h"

extern "C" {
#include <libavutil/hwcontext.h>
}

#include <string>

namespace qiro::libav {

namespace {

#ifdef QIRO_WITH_VAAPI
constexpr bool kSelectionMayChooseIt = true;
#else
constexpr bool kSelectionMayChooseIt = false;
#endif

// The offered list ends with AV_PIX_FMT_NONE. Answering that value when VAAPI is absent makes
// decoding fail instead of quietly producing software frames.
AVPixelFormat select_hw_pixel_format(AVCodecContext*, const AVPixelFormat* offered) {
  for (const AVPixelFormat* format = offered; *format != AV_PIX_FMT_NONE; ++format) {
    if (*format == AV_PIX_FMT_VAAPI) return *format;
  }
  return AV_PIX_FMT_NONE;
}

Result<BufferRefPtr> create_device() {
  AVBufferRef* device = nullptr;
  const int rc = av_hwdevice_ctx_create(&device, AV_HWDEVICE_TYPE_VAAPI, nullptr, nullptr, 0);
  if (rc < 0 || !device) return make_error("av_hwdevice_ctx_create failed with code " + std::to_string(rc));
  return BufferRefPtr(device);
}

}  // namespace

bool hardware_decode_available(const AVCodec* codec) {
  // The build flag is tested first, so a build without it touches no device here.
  if (!kSelectionMayChooseIt || !create_device()) return false;
  for (int i = 0;; ++i) {
    const AVCodecHWConfig* config = avcodec_get_hw_config(codec, i);
    if (!config) return false;
    if (config->device_type == AV_HWDEVICE_TYPE_VAAPI && (config->methods & AV_CODEC_HW_CONFIG_METHOD_HW_DEVICE_CTX)) {
      return true;
    }
  }
}

Result<void> open_hardware_decoder(AVCodecContext* context) {
  auto device = create_device();
  if (!device) return make_error("VAAPI initialization failed; using software decode: " + device.error());
  // The context frees this second reference itself; the local handle drops the first on return.
  // Device and callback must both be set before avcodec_open2.
  context->hw_device_ctx = av_buffer_ref(device->get());
  if (!context->hw_device_ctx) {
    return make_error("VAAPI initialization failed; using software decode: failed to retain VAAPI device context");
  }
  context->get_format = select_hw_pixel_format;
  const AVCodec* codec = avcodec_find_decoder(context->codec_id);
  const int rc = codec ? avcodec_open2(context, codec, nullptr) : AVERROR_DECODER_NOT_FOUND;
  if (rc < 0) return make_error("VAAPI decoder open failed; using software decode: " + error_text(rc));
  return {};
}

bool is_hardware_frame(const AVFrame* frame) { return frame->format == AV_PIX_FMT_VAAPI; }

}  // namespace qiro::libav
