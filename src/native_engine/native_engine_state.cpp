/*
 * Keeps the engine's shared state and the per-label numbers that decide whether a window's
 * renderer outlives a drop. Inits and closes draw from one counter per label; serve_init records
 * the highest init the registered renderer covers, and opened_before and closed_since_opened
 * compare against that record. The methods of RendererWindows and RequestedCacheBudget each lock
 * their object's own mutex, so a single call is atomic but a check followed by a change is not.
 */
#include "native_engine/native_engine_state.h"

#include <algorithm>

namespace qiro {

void RendererWindows::set(const std::string& label, std::shared_ptr<webview::Window> window) {
  std::lock_guard lock(mutex_);
  windows_[label] = std::move(window);
}

void RendererWindows::remove(const std::string& label) {
  std::lock_guard lock(mutex_);
  windows_.erase(label);
  // The counters stay, so later turns still get higher numbers than those already handed out; only
  // the served turn goes back to 0.
  if (auto found = turns_.find(label); found != turns_.end()) found->second.opened = 0;
}

void RendererWindows::clear() {
  std::lock_guard lock(mutex_);
  windows_.clear();
  for (auto& [label, turns] : turns_) turns.opened = 0;
  paused_.clear();
}

std::map<std::string, std::shared_ptr<webview::Window>> RendererWindows::snapshot() const {
  std::lock_guard lock(mutex_);
  return windows_;
}

uint64_t RendererWindows::ask_init(const std::string& label) {
  std::lock_guard lock(mutex_);
  return ++turns_[label].last_asked;
}

// After init 1, close 2, init 3 and serve_init(3), opened_before(2) is false and the renderer
// stays; had only init 1 been served, 1 < 2 would let the close take it.
uint64_t RendererWindows::ask_close(const std::string& label) {
  std::lock_guard lock(mutex_);
  Turns& turns = turns_[label];
  turns.last_close = ++turns.last_asked;
  paused_.erase(label);
  return turns.last_close;
}

void RendererWindows::serve_init(const std::string& label, uint64_t turn) {
  std::lock_guard lock(mutex_);
  Turns& turns = turns_[label];
  // Inits may be served out of order: turn 3 followed by turn 1 must leave 3.
  turns.opened = std::max(turns.opened, turn);
}

bool RendererWindows::opened_before(const std::string& label, uint64_t turn) const {
  std::lock_guard lock(mutex_);
  auto found = turns_.find(label);
  // An unknown label counts as served at 0, which is below every turn handed out, as those start
  // at 1.
  return found == turns_.end() || found->second.opened < turn;
}

bool RendererWindows::closed_since_opened(const std::string& label) const {
  std::lock_guard lock(mutex_);
  auto found = turns_.find(label);
  return found != turns_.end() && found->second.last_close > found->second.opened;
}

void RendererWindows::set_paused(const std::string& label, bool paused) {
  std::lock_guard lock(mutex_);
  if (paused) paused_.insert(label);
  else paused_.erase(label);
}

bool RendererWindows::paused(const std::string& label) const {
  std::lock_guard lock(mutex_);
  return paused_.contains(label);
}

void RequestedCacheBudget::store(uint64_t bytes) {
  std::lock_guard lock(mutex_);
  bytes_ = bytes;
}

std::optional<uint64_t> RequestedCacheBudget::load() const {
  std::lock_guard lock(mutex_);
  return bytes_;
}

NativeEngineState make_native_engine_state() {
  NativeEngineState state;
  state.engine = std::make_shared<PoisonedLock<std::optional<NativeEngine>>>();
  state.bake_starts = std::make_shared<std::atomic<uint64_t>>(0);
  state.pending_timeline = std::make_shared<PoisonedLock<std::optional<ParkedTimeline>>>();
  state.timeline_revision = std::make_shared<std::atomic<uint64_t>>(0);
  state.diagnostics = std::make_shared<PoisonedLock<NativeDiagnosticsSnapshot>>(default_native_diagnostics());
  state.renderer_windows = std::make_shared<RendererWindows>();
  state.requested_cache_budget = std::make_shared<RequestedCacheBudget>();
  return state;
}

}  // namespace qiro
