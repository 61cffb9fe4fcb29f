#pragma once
// The engine's own thread: a pass every 16 ms takes the engine lock when it
// is free, applies a parked timeline update and runs one render tick.
#include <chrono>
#include <cstdint>

#include "native_engine/native_engine_state.h"
#include "native_engine/render_tick.h"

namespace qiro {

inline constexpr std::chrono::milliseconds kRenderLoopPeriod{16};

// Passes begin on deadlines one period apart. A pass that ends after the next
// deadline starts the following one at once; one that overran by a whole
// period or more starts the deadlines again from now (the late tick shows in
// the diagnostics' tick interval and dropped frames).
class LoopPacer {
 public:
  explicit LoopPacer(EngineClock::time_point start) : deadline_(start) {}
  // When the next pass begins, the previous one having ended at `now`.
  EngineClock::time_point next_pass(EngineClock::time_point now);

 private:
  EngineClock::time_point deadline_;
};

// Sizes are read through the windows' own caches, which never wait for the
// main thread; an unknown size is left out.
WindowSizes read_window_sizes(const RendererWindows& windows);

// Serves the engine of `generation` until the engine slot is empty or holds
// another engine.
void run_render_loop(NativeEngineState state, uint64_t generation);

}  // namespace qiro
