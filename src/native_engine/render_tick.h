#pragma once
// One pass of the engine, under the engine lock: advance the clock, find the
// active clips, make sure every source has its decoder, take each clip's
// frame, draw every window renderer's output, write the diagnostics and drop
// the decoders no clip needs any more.
#include <map>
#include <string>
#include <vector>

#include "native_engine/native_engine.h"
#include "platform/system/result.h"
#include "records/native_timeline_state.h"

namespace qiro {

// The sizes of the renderers' windows, by label, read before the engine lock.
using WindowSizes = std::map<std::string, compositor::WindowSize>;

// Errors only in a bake tick (the engine's bake request set, the only tick
// that waits for exact frames): an exact frame that cannot be had, a bad
// target size, a failed render or read-back. Such a tick leaves its bake
// frame in the engine.
// The engine's own (the editor's) scene, or the one named.
Result<void> native_render_tick(NativeEngine& engine, const WindowSizes& sizes,
                                EngineClock::time_point now = EngineClock::now());
Result<void> native_render_tick(NativeEngine& engine, EngineScene& scene, const WindowSizes& sizes,
                                EngineClock::time_point now = EngineClock::now());

// Which output a window renderer draws: the first enabled output on that
// window's display, else the first enabled one.
// None when no output is enabled.
const NativeOutput* choose_window_output(const std::vector<NativeOutput>& outputs, const std::string& window_label);

}  // namespace qiro
