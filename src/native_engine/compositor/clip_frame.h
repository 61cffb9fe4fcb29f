#pragma once
// What the tick hands the compositor for one clip: the clip, its decoded
// frame bytes (planar 8-bit Y, U, V and, with alpha, A, shared with the
// decoder and only read), and whether the frame changed.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "records/native_timeline_state.h"

namespace qiro::compositor {

// The decoded frame's shared, immutable bytes.
using FrameBytes = std::shared_ptr<const std::vector<uint8_t>>;

struct ClipFrame {
  NativeClip clip;
  FrameBytes frame;
  bool changed = false;
};

// By clip id; iteration order is the upload order.
using ClipFrames = std::map<std::string, ClipFrame>;

// Frame byte size of a w x h clip: Y, U, V and, with alpha, A.
uint64_t frame_byte_size(uint32_t width, uint32_t height, bool alpha);

}  // namespace qiro::compositor
