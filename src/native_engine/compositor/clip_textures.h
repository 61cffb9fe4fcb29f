#pragma once
// Copies the tick's decoded frames into each clip's plane textures.
#include <chrono>
#include <vector>

#include "native_engine/compositor/native_renderer.h"

namespace qiro::compositor {

using Milliseconds = std::chrono::duration<double, std::milli>;

struct UploadResult {
  Milliseconds duration{0};
  uint32_t uploaded_clips = 0;
};

// late: playback runs behind; then at most one alpha clip is rewritten.
UploadResult upload_clip_textures(Composition& composition, const std::vector<NativeClip>& active_clips,
                                  const ClipFrames& clip_frames, bool late);

}  // namespace qiro::compositor
