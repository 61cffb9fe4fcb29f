#pragma once
// Hardware decoding. On Linux this is VAAPI. Decoder selection offers it only
// in builds with QIRO_WITH_VAAPI (off by default: these machines have no
// video device); a decoder asked to try it falls back to software whenever
// the device or its decoder cannot be opened.
#include "native_engine/libav_decoder/libav_handles.h"
#include "platform/system/result.h"

namespace qiro::libav {

inline constexpr const char* kHardwareDecodeName = "VAAPI";
inline constexpr const char* kHardwareBackendName = "libav-vaapi";

// Whether the build lets selection offer it, a device can be made now and
// `codec` can decode on it.
bool hardware_decode_available(const AVCodec* codec);

// Attaches a new device to `context` and opens its default decoder there.
// The error is the whole diagnostic line after the prefix; the caller then
// opens a fresh context in software.
Result<void> open_hardware_decoder(AVCodecContext* context);

bool is_hardware_frame(const AVFrame* frame);

}  // namespace qiro::libav
