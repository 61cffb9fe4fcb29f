/*
 * Runs paced engine passes, skipping a pass when the engine lock is taken instead of waiting for
 * it. Window sizes are read before locking, and a parked update is applied ahead of the tick so
 * that the tick already sees it. An exception from either step ends only that pass.
 */
#include "native_engine/render_loop.h"

#include <cstdio>
#include <thread>

#include "native_engine/native_engine.h"
#include "native_engine/render_tick.h"

namespace qiro {
WindowSizes read_window_sizes(const RendererWindows& windows) {
  WindowSizes sizes;
  for (const auto& [label, window] : windows.snapshot()) {
    if (auto size = window->inner_size()) sizes[label] = {size->width, size->height};
  }
  return sizes;
}

namespace {

bool is_stale(const NativeTimelineState& update, uint64_t accepted_revision) {
  // Revision 0 is never stale, and an update equal to the accepted revision still applies.
  return update.syncRevision != 0 && update.syncRevision < accepted_revision;
}

}  // namespace

EngineClock::time_point LoopPacer::next_pass(EngineClock::time_point now) {
  deadline_ += kRenderLoopPeriod;
  // From a deadline of 16 ms, a pass ending at 40 starts the next at once with 48 as the following
  // deadline; one ending at 50 moves the deadline to 50.
  if (now - deadline_ >= kRenderLoopPeriod) deadline_ = now;
  return std::max(deadline_, now);
}

void run_render_loop(NativeEngineState state, uint64_t generation) {
  LoopPacer pacer(EngineClock::now());
  for (;;) {
    std::this_thread::sleep_until(pacer.next_pass(EngineClock::now()));
    const WindowSizes sizes = read_window_sizes(*state.renderer_windows);

    auto guard = state.engine->try_lock();
    if (!guard) continue;
    // A poisoned engine lock stops rendering for good.
    if (guard->poisoned()) continue;
    std::optional<NativeEngine>& slot = **guard;
    if (!slot || slot->generation != generation) return;
    NativeEngine& engine = *slot;

    std::optional<ParkedTimeline> update;
    // The swap empties the parked slot, so an update is taken once; when its lock is busy, it is
    // left for a later pass.
    if (auto pending = state.pending_timeline->try_lock(); pending && !pending->poisoned()) update.swap(**pending);

    try {
      if (update && !is_stale(update->state, state.timeline_revision->load())) {
        apply_native_timeline(engine, std::move(update->state), update->received);
      }
      if (auto ticked = native_render_tick(engine, sizes); !ticked) {
        std::fprintf(stderr, "Error in native render tick: %s\n", ticked.error().c_str());
      }
    } catch (...) {
      std::fprintf(stderr, "Native render tick panicked; continuing render loop\n");
    }
  }
}

}  // namespace qiro
