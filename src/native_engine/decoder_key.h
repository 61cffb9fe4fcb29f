#pragma once
// The text under which clips share one decoder (and the compositor names
// the clip's textures): source path hash, frame size, rate, alpha mode and
// source offset in microseconds.
#include <string>

#include "records/native_timeline_state.h"

namespace qiro {

using DecoderKey = std::string;

// SipHash-1-3 with zero keys over the path's bytes and one 0xFF byte.
uint64_t decoder_path_hash(const std::string& path);

// "path:{hash:016x}|{w}x{h}|fps:{fps:.6}|alpha:{Name}|offset_us:{offset}"
DecoderKey format_decoder_key(const NativeClip& clip);

}  // namespace qiro
