#pragma once
// The engine's managed state: shared handles, so that threads started later
// (renderer set-up, the render loop, budget workers) can hold their own.
//
// Locks: the engine lock first, then at most one of the others. Nothing waits
// for the main thread while holding the engine lock.
#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "native_engine/native_engine.h"
#include "platform/system/poisoned_lock.h"
#include "platform/webview/host.h"
#include "records/native_diagnostics.h"
#include "records/native_timeline_state.h"

namespace qiro {

// The windows that have an installed renderer, by label. Written under the
// engine lock wherever a renderer comes or goes; the render loop reads it
// without the engine lock to learn the windows' sizes first.
class RendererWindows {
 public:
  void set(const std::string& label, std::shared_ptr<webview::Window> window);
  void remove(const std::string& label);
  void clear();
  std::map<std::string, std::shared_ptr<webview::Window>> snapshot() const;

  // Inits and drops (closes, releases) of a window's renderer take turns, per
  // label, in the order they are asked for, and a registered renderer keeps
  // the turn of the newest init it serves: a drop takes away only a renderer
  // asked for before it, whichever of them runs first.
  uint64_t ask_init(const std::string& label);
  uint64_t ask_close(const std::string& label);
  // Under the engine lock, once the label's renderer is registered: it serves
  // the init of `turn` as well.
  void serve_init(const std::string& label, uint64_t turn);
  // Whether the label's renderer serves only inits asked for before `turn`.
  bool opened_before(const std::string& label, uint64_t turn) const;
  // Whether a drop was asked for after every init the renderer serves.
  bool closed_since_opened(const std::string& label) const;

  // Windows whose renderer is asked to pause, kept apart from the renderer:
  // a pause may come before its renderer is made. A close (once asked for)
  // or a shutdown forgets it.
  void set_paused(const std::string& label, bool paused);
  bool paused(const std::string& label) const;

 private:
  struct Turns {
    uint64_t last_asked = 0;
    uint64_t last_close = 0;
    uint64_t opened = 0;  // 0 while no init's renderer is registered
  };

  mutable std::mutex mutex_;
  std::map<std::string, std::shared_ptr<webview::Window>> windows_;
  std::map<std::string, Turns> turns_;
  std::set<std::string> paused_;
};

// The decoder cache budget the front end asked for last. It may arrive before
// any engine exists; an engine created later starts from it.
class RequestedCacheBudget {
 public:
  void store(uint64_t bytes);
  std::optional<uint64_t> load() const;

 private:
  mutable std::mutex mutex_;
  std::optional<uint64_t> bytes_;
};

// An update that waited for the engine lock, and when it came: a playing
// state's time is the editor's clock at that moment, not at its apply.
struct ParkedTimeline {
  NativeTimelineState state;
  EngineClock::time_point received;
};

struct NativeEngineState {
  std::shared_ptr<PoisonedLock<std::optional<NativeEngine>>> engine;
  // One parked update that waits for the engine lock; a newer one replaces it.
  std::shared_ptr<PoisonedLock<std::optional<ParkedTimeline>>> pending_timeline;
  // The highest accepted syncRevision; only ever raised.
  std::shared_ptr<std::atomic<uint64_t>> timeline_revision;
  std::shared_ptr<PoisonedLock<NativeDiagnosticsSnapshot>> diagnostics;
  std::shared_ptr<RendererWindows> renderer_windows;
  std::shared_ptr<RequestedCacheBudget> requested_cache_budget;
  // Native bake starts so far: each numbers its bake's scene, so that a bake's
  // end carried out later (the engine was busy) never drops a newer bake.
  std::shared_ptr<std::atomic<uint64_t>> bake_starts;
};

// No engine, no render loop, nothing parked, revision 0, resting diagnostics.
NativeEngineState make_native_engine_state();

}  // namespace qiro
