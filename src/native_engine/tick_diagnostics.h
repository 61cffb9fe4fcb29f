#pragma once
// What the render tick writes into the diagnostics record, one step at a
// time. Each function changes only the record it is given: the tick takes the
// diagnostics lock around each call.
#include <cstdint>
#include <optional>
#include <utility>
#include <vector>

#include "native_engine/compositor/frame_render.h"
#include "native_engine/decoder_backend.h"
#include "records/native_diagnostics.h"
#include "records/native_timeline_state.h"

namespace qiro {

// At the start of every tick; d is the expected frame duration, in seconds.
void note_tick_timing(NativeDiagnosticsSnapshot& record, double interval_seconds, bool playing, double d);

// After the clock step, and again after an alpha hold moved the time.
void note_clock(NativeDiagnosticsSnapshot& record, bool playing, double source_fps, double interval_seconds,
                double t);

void note_particle_frame(NativeDiagnosticsSnapshot& record, double drawing_ms);

// One decoder group's frame: the choice for its clips (in order) and the
// decoder's own figures.
void note_decoder_choice(NativeDiagnosticsSnapshot& record, double selection_ms, const FrameChoice& choice,
                         const std::vector<const NativeClip*>& clips, const DecoderDiagnostics& decoder);

// The group's decoded ("ready") and requested ("prefetching") spans in each
// clip's timeline time, appended to `ranges`. lt and horizon are the group's
// clip-local time and window length in seconds.
void append_cache_ranges(std::vector<NativeCacheRange>& ranges, const std::vector<const NativeClip*>& clips,
                         const std::vector<std::pair<int64_t, int64_t>>& ready, double lt, double horizon);

struct RenderPhase {
  compositor::FrameTimings timings;  // summed over the renderers drawn
  double hw_transfer_ms = 0.0;       // summed over the decoder groups
  double color_convert_ms = 0.0;
  double frame_copy_ms = 0.0;
  uint64_t texture_memory_bytes = 0;
};

// At the end of a completed tick.
void note_render_phase(NativeDiagnosticsSnapshot& record, const RenderPhase& phase);

}  // namespace qiro
