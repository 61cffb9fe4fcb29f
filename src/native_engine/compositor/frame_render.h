#pragma once
// One frame of one output: sequence textures, clip uploads, compositing,
// warp and edge blend, then present (or, in a bake, the offscreen target).
#include <optional>
#include <string>
#include <vector>

#include "native_engine/compositor/clip_textures.h"
#include "native_engine/compositor/native_renderer.h"
#include "platform/system/result.h"

namespace qiro::compositor {

struct BakeTarget {
  gpu::Texture texture;  // the renderer's surface format, RENDER_ATTACHMENT | COPY_SRC
  uint32_t width = 1;
  uint32_t height = 1;
};

struct FrameTimings {
  uint32_t uploaded_clips = 0;
  Milliseconds upload{0};
  Milliseconds render{0};
  Milliseconds submit{0};
  Milliseconds present{0};
  bool presented = false;  // a picture reached the window
};

struct FrameInputs {
  const std::vector<NativeClip>& active_clips;
  const ClipFrames& clip_frames;
  bool late = false;
  const NativeOutput& output;
  const std::vector<NativeSurface>& surfaces;
  const std::vector<NativeSequence>& sequences;
  const std::string& fallback_sequence_id;
  WindowSize window_size;
  std::optional<BakeTarget> bake_target;
  // The engine tick the frame belongs to: the outputs of one tick share its
  // uploads and compositing. 0 shares nothing.
  uint64_t tick = 0;
};

Result<FrameTimings> render_native_frame(NativeRenderer& renderer, const FrameInputs& inputs);

}  // namespace qiro::compositor
