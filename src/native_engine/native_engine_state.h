#pragma once
// The engine's managed state: five handles, each shared so that threads
// started later (renderer set-up, the render loop) can hold their own.
#include <atomic>
#include <cstdint>
#include <memory>
#include <optional>

#include "native_engine/native_engine.h"
#include "platform/system/poisoned_lock.h"
#include "records/native_diagnostics.h"
#include "records/native_timeline_state.h"

namespace qiro {

struct NativeEngineState {
  std::shared_ptr<PoisonedLock<std::optional<NativeEngine>>> engine;
  std::shared_ptr<std::atomic<bool>> render_loop_started;
  // One parked update that waits for the engine lock; a newer one replaces it.
  std::shared_ptr<PoisonedLock<std::optional<NativeTimelineState>>> pending_timeline;
  // The highest accepted syncRevision; only ever raised.
  std::shared_ptr<std::atomic<uint64_t>> timeline_revision;
  std::shared_ptr<PoisonedLock<NativeDiagnosticsSnapshot>> diagnostics;
};

// No engine, no render loop, nothing parked, revision 0, resting diagnostics.
inline NativeEngineState make_native_engine_state() {
  NativeEngineState state;
  state.engine = std::make_shared<PoisonedLock<std::optional<NativeEngine>>>();
  state.render_loop_started = std::make_shared<std::atomic<bool>>(false);
  state.pending_timeline = std::make_shared<PoisonedLock<std::optional<NativeTimelineState>>>();
  state.timeline_revision = std::make_shared<std::atomic<uint64_t>>(0);
  state.diagnostics = std::make_shared<PoisonedLock<NativeDiagnosticsSnapshot>>(default_native_diagnostics());
  return state;
}

}  // namespace qiro
