#pragma once
// What the tick hands the compositor for one clip: the clip, its decoded
// frame (planar 8-bit Y, U, V and, with alpha, A, shared with the decoder
// and only read), and whether the frame changed.
#include <map>
#include <string>

#include "native_engine/decoded_frame.h"
#include "records/native_timeline_state.h"

namespace qiro::compositor {

struct ClipFrame {
  NativeClip clip;
  DecodedFrame frame;
  bool changed = false;
};

// By clip id; iteration order is the upload order.
using ClipFrames = std::map<std::string, ClipFrame>;

}  // namespace qiro::compositor
