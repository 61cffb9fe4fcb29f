#pragma once
// The plainest show: one width x height sequence "seq" holding the clips,
// shown whole by one surface and by each output ("out", "out-1", ...; output
// i on the display i widths to the right).
#include <string>
#include <vector>

#include "records/native_timeline_state.h"

namespace qiro::engine_testing {

inline NativeQuad canvas_rect(double x0, double y0, double x1, double y1) {
  return {{x0, y0}, {x1, y0}, {x1, y1}, {x0, y1}};
}

inline NativeTimelineState full_frame_timeline(uint32_t width, uint32_t height, std::vector<NativeClip> clips,
                                               int outputs = 1) {
  const double aspect = double(width) / height;
  NativeTimelineState state;
  state.sequenceWidth = width;
  state.sequenceHeight = height;
  state.clips = std::move(clips);
  state.sequences.push_back({"seq", width, height, width, height});
  state.fallbackSequenceId = "seq";
  NativeSurface surface;
  surface.id = "surface";
  surface.sourceSequenceId = "seq";
  surface.sourceUv = canvas_rect(0, 0, 1, 1);
  surface.outputTransform = canvas_rect(0, 0, aspect, 1);
  surface.blend.gamma = 1;
  surface.enabled = true;
  state.surfaces.push_back(surface);
  for (int i = 0; i < outputs; ++i) {
    NativeOutput output;
    output.id = i == 0 ? "out" : "out-" + std::to_string(i);
    output.displayId = std::to_string(i * width) + ":0:" + std::to_string(width) + "x" + std::to_string(height);
    output.aspectRatio = aspect;
    output.transform = canvas_rect(0, 0, aspect, 1);
    output.blend.gamma = 1;
    output.enabled = true;
    state.outputs.push_back(output);
  }
  return state;
}

}  // namespace qiro::engine_testing
