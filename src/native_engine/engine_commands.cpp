/*
 * Carries out the commands that create, feed, pause and shut down the shared native engine.
 * Creation runs on a detached worker, which then registers the window's renderer and applies a
 * parked timeline. Timeline, pause and budget commands only try the engine lock: when it is held,
 * a timeline update is parked and the other work moves to a thread that waits. Inits and closes of
 * a window are ordered by turns taken when they are asked for, not by which thread gets the lock
 * first. Where a function here holds both locks, the engine's is taken before the pending
 * timeline's.
 */
#include "native_engine/engine_commands.h"

#include <cstdio>
#include <cstdlib>
#include <system_error>
#include <thread>

#include "media_tools/locate_media_tool.h"
#include "windows/console_line.h"
#include "native_engine/gpu_engine_services.h"
#include "native_engine/native_engine.h"
#include "native_engine/render_loop.h"

namespace qiro {
namespace {

using windows::print_error_line;
using windows::print_line;

// The commands answer at once; their threads are never joined.
template <class Body>
void spawn_detached(Body body) {
  // std::thread throws system_error when no thread can be started. The body must own, or be
  // outlived by, whatever it uses, since nothing waits for the thread.
  try {
    std::thread(std::move(body)).detach();
  } catch (const std::system_error&) {
    std::fputs("failed to spawn thread\n", stderr);
    std::abort();
  }
}

// Revision 0 is unnumbered and never stale. With 7 accepted, 6 is stale while 7 itself is not, so
// the latest update passes when it is checked again.
bool is_stale(uint64_t revision, const NativeEngineState& state) {
  return revision != 0 && revision < state.timeline_revision->load();
}

// Parks an update for the next renderer registration or render-loop pass;
// it replaces whatever waited there.
void park(const NativeEngineState& state, NativeTimelineState update) {
  // Read before the lock is taken, so a wait for the lock does not make the update look younger
  // than it is.
  const auto received = EngineClock::now();
  auto pending = state.pending_timeline->lock();
  if (!pending.poisoned()) *pending = ParkedTimeline{std::move(update), received};
}

// One render loop per engine, started by whoever installs or first finds it.
void ensure_render_loop(NativeEngine& engine, const NativeEngineState& state) {
  // A plain flag, so the engine lock must be held. Without the flag, each init that finds an
  // engine would start another loop.
  if (engine.has_render_loop) return;
  engine.has_render_loop = true;
  spawn_detached([state, generation = engine.generation] { run_render_loop(state, generation); });
}

// Needs the engine lock. When no budget was ever asked for, the engine keeps the one it was made
// with.
void apply_latest_budget(NativeEngine& engine, const NativeEngineState& state) {
  if (auto requested = state.requested_cache_budget->load()) engine.cache_budget = *requested;
}

// Applies the parked update, unless stale, right after a window renderer was
// registered (engine lock held).
void apply_parked_update(NativeEngine& engine, const NativeEngineState& state) {
  std::optional<ParkedTimeline> parked;
  {
    auto pending = state.pending_timeline->lock();
    if (pending.poisoned()) {
      print_error_line(std::string("Failed to lock pending native timeline state: ") + kPoisonedLockError);
      return;
    }
    // Swapping with an empty optional takes the update and leaves nothing parked, so it is applied
    // at most once. The pending lock is released before the timeline is applied.
    parked.swap(*pending);
  }
  // An update parked as revision 5 is dropped here if 6 has been accepted since.
  if (!parked || is_stale(parked->state.syncRevision, state)) return;
  // An exception leaving the detached init thread would end the program, so it stops here and is
  // only printed.
  try {
    apply_native_timeline(engine, std::move(parked->state), parked->received);
  } catch (...) {
    print_error_line("Native timeline update panicked while registering renderer window");
  }
}

// Takes the engine lock in separate steps, to look for an engine, to install one and to register
// the window, and holds it neither while making an engine nor while asking the window for its size
// and handle. Each step therefore checks the slot anew. An empty label means that only the engine
// is wanted.
void renderer_init_worker(webview::Host& app, const std::string& label, uint64_t turn,
                          const NativeEngineState& state, const EngineMaker& make_engine) {
  bool slot_empty = false;
  {
    auto engine = lock_native_engine(state, "checking renderer init");
    slot_empty = !engine->has_value();
    if (!slot_empty) ensure_render_loop(**engine, state);
  }
  if (slot_empty) {
    // Made without the lock, so two workers may each make an engine and the later one finds the
    // slot filled. `made` is declared before the guard below and so is destroyed after it, which
    // keeps the surplus engine's teardown out of the lock.
    auto made = make_engine(state.requested_cache_budget->load());
    if (!made) {
      print_error_line("Failed to init native renderer: " + made.error());
      return;
    }
    auto engine = lock_native_engine(state, "installing native renderer");
    if (!engine->has_value()) {
      engine->emplace(std::move(made.value()));
      // The budget given to make_engine was read before the engine was built; one stored in the
      // meantime is picked up here.
      apply_latest_budget(**engine, state);
    }
    // Another engine appeared meanwhile: the new one goes once the lock is released.
    ensure_render_loop(**engine, state);
  }
  if (label.empty()) return;

  auto window = app.find_window(label);
  if (!window) {
    print_error_line("Native renderer window " + label + " not found");
    return;
  }
  // Both are read before the engine lock: the handle waits for the main thread.
  const auto size = window->inner_size();
  const auto handle = window->native_handle();

  auto engine = lock_native_engine(state, "registering renderer window");
  // A shutdown may have emptied the slot since the lock was last held.
  if (!engine->has_value()) return;
  auto installed = size ? install_window_renderer(**engine, *state.renderer_windows, label, window, handle,
                                                  {size->width, size->height})
                        : Result<void>(make_error(size.error()));
  if (!installed) {
    print_error_line("Failed to register native renderer window: " + installed.error());
    return;
  }
  // A drop asked for after this init (and after any other the renderer
  // serves) may have run already and found nothing: the renderer must not stay.
  state.renderer_windows->serve_init(label, turn);
  if (state.renderer_windows->closed_since_opened(label)) {
    (*engine)->renderers.erase(label);
    state.renderer_windows->remove(label);
    return;
  }
  apply_parked_update(**engine, state);
}

}  // namespace

// Waits until the lock is free. A poisoned lock is reported but still handed over, so the caller
// goes on with the engine as the failed holder left it. The slot may be empty, so callers check
// has_value() before using it.
EngineGuard lock_native_engine(const NativeEngineState& state, std::string_view context) {
  auto guard = state.engine->lock();
  if (guard.poisoned()) {
    print_error_line("Recovering poisoned native engine lock while " + std::string(context) + ": " +
                     kPoisonedLockError);
  }
  return guard;
}

Result<void> install_window_renderer(NativeEngine& engine, RendererWindows& windows, const std::string& label,
                                     std::shared_ptr<webview::Window> window,
                                     const std::optional<webview::NativeWindowHandle>& handle,
                                     compositor::WindowSize size) {
  // The window's id decides, not the label alone: a repeated init for the same window keeps its
  // renderer, while a new window under an old label gets a new one.
  auto existing = engine.renderers.find(label);
  if (existing != engine.renderers.end() && existing->second->window &&
      existing->second->window->id() == window->id()) {
    return {};
  }
  auto renderer = engine.services->make_window_renderer(window, handle, size);
  if (!renderer) {
    // The one there served a window that went away: it draws nothing now.
    if (existing != engine.renderers.end()) {
      engine.renderers.erase(existing);
      windows.remove(label);
    }
    return make_error(renderer.error());
  }
  // Insert first, pause last: apply_renderer_pause looks the renderer up by its label and does
  // nothing when it finds none.
  engine.renderers.insert_or_assign(label, std::move(renderer.value()));
  windows.set(label, std::move(window));
  apply_renderer_pause(engine, windows, label);
  return {};
}

// Needs the engine lock. It takes the pause state from `windows` at the time of the call, and a
// label without a renderer is simply passed over.
void apply_renderer_pause(NativeEngine& engine, const RendererWindows& windows, const std::string& label) {
  auto found = engine.renderers.find(label);
  if (found == engine.renderers.end()) return;
  compositor::NativeRenderer& renderer = *found->second;
  renderer.paused = windows.paused(label);
  renderer.native_layer.set_shown(!renderer.paused);
  // A window that waits for its first native frame to be shown gets none.
  if (renderer.paused) renderer.first_present.show_once();
}

void start_renderer_init(webview::Host& app, std::string window_label, const NativeEngineState& state,
                         EngineMaker make_engine) {
  // Taken on the caller's thread, so a close asked for after this call counts as later even if its
  // task runs before the worker. An empty label has no window to order, and the worker returns
  // before it would use the 0.
  const uint64_t turn = window_label.empty() ? 0 : state.renderer_windows->ask_init(window_label);
  // `app` is captured by reference, so the host must outlive the worker. The label, the state and
  // the maker are the worker's own.
  spawn_detached([&app, label = std::move(window_label), turn, state, make_engine = std::move(make_engine)] {
    renderer_init_worker(app, label, turn, state, make_engine);
  });
}

namespace {

// `turn` is the drop's, taken when it was asked for: a renderer an init asked
// for later stays.
EngineGuard drop_renderer(const NativeEngineState& state, const std::string& window_label, uint64_t turn) {
  auto engine = lock_native_engine(state, "closing renderer");
  if (engine->has_value() && state.renderer_windows->opened_before(window_label, turn)) {
    (*engine)->renderers.erase(window_label);
    state.renderer_windows->remove(window_label);
  }
  // The guard goes back with the engine still locked, so close_renderer_task prints its completion
  // line before another thread can touch the engine.
  return engine;
}

}  // namespace

// Waits for the engine lock on the calling thread, unlike close_native_renderer, which leaves that
// wait to a blocking task.
void release_window_renderer(const NativeEngineState& state, const std::string& window_label) {
  (void)drop_renderer(state, window_label, state.renderer_windows->ask_close(window_label));
}

void close_renderer_task(const NativeEngineState& state, const std::string& window_label, uint64_t turn) {
  auto engine = drop_renderer(state, window_label, turn);
  print_line("close_native_renderer completed: label=" + window_label);
}

// Success only means that the worker was started. An engine or renderer that cannot be made is
// reported on the error line, not in this answer. The ffmpeg path and display name are looked up
// here and copied into the maker, so the worker does not ask the host for them.
Result<std::monostate> init_native_renderer(webview::Host& app, std::string window_label, NativeEngineState& state) {
  std::filesystem::path ffmpeg = locate_media_tool(app, "ffmpeg");
  const std::optional<std::string> display = app.native_display_name();
  start_renderer_init(app, std::move(window_label), state,
                      [ffmpeg, display, diagnostics = state.diagnostics](std::optional<uint64_t> budget) {
                        return create_native_engine(display, ffmpeg, diagnostics, budget);
                      });
  return std::monostate{};
}

namespace {

Result<std::monostate> set_renderer_paused(NativeEngineState& state, std::string window_label, bool paused) {
  print_line(std::string(paused ? "pause_native_renderer" : "resume_native_renderer") + ": label=" + window_label);
  // Must come before the engine work, which reads the state back from here;
  // install_window_renderer reads it too when it puts in a renderer later.
  state.renderer_windows->set_paused(window_label, paused);
  // The worker reads the last request, so pauses and resumes racing for the
  // lock leave the last one asked.
  with_engine_now_or_soon(state, paused ? "pausing renderer" : "resuming renderer",
                          [windows = state.renderer_windows, label = std::move(window_label)](NativeEngine& engine) {
                            apply_renderer_pause(engine, *windows, label);
                          });
  return std::monostate{};
}

}  // namespace

Result<std::monostate> pause_native_renderer(NativeEngineState& state, std::string window_label) {
  return set_renderer_paused(state, std::move(window_label), true);
}

Result<std::monostate> resume_native_renderer(NativeEngineState& state, std::string window_label) {
  return set_renderer_paused(state, std::move(window_label), false);
}

Result<std::monostate> update_native_timeline(NativeEngineState& state, NativeTimelineState timeline_state) {
  const uint64_t revision = timeline_state.syncRevision;
  if (revision != 0) {
    // Raises the accepted revision without a lock. A failed exchange reloads `accepted`, and the
    // comparison runs again: with 7 accepted, 6 returns at once, 7 passes and 8 becomes the new
    // mark. Updates numbered 0 skip this and leave the mark alone.
    uint64_t accepted = state.timeline_revision->load();
    do {
      if (revision < accepted) return std::monostate{};
    } while (!state.timeline_revision->compare_exchange_weak(accepted, revision));
  }

  // Only tried, so the command does not wait for whoever holds the engine. A stale update is
  // answered as a success, since a newer one has taken its place.
  auto engine = state.engine->try_lock();
  if (!engine) {
    // Checked again because a newer update may have been accepted since the loop above, and
    // parking this one would replace it.
    if (!is_stale(revision, state)) park(state, std::move(timeline_state));
    return std::monostate{};
  }
  if (engine->poisoned()) {
    print_error_line(std::string("Recovering poisoned native engine lock while updating timeline: ") +
                     kPoisonedLockError);
  }
  if (!(*engine)->has_value()) {
    // No engine yet: the update waits for the first renderer registration.
    if (!is_stale(revision, state)) park(state, std::move(timeline_state));
    return std::monostate{};
  }
  if (is_stale(revision, state)) return std::monostate{};
  try {
    // The three stars go through the optional from try_lock, the guard and the engine slot, the
    // last two of which were checked above.
    apply_native_timeline(***engine, std::move(timeline_state));
  } catch (...) {
    return make_error("native timeline update panicked");
  }
  // An older parked update must never be applied after this one.
  auto pending = state.pending_timeline->lock();
  if (!pending.poisoned()) pending->reset();
  return std::monostate{};
}

// Runs `work` on the calling thread when the lock is free, otherwise on a thread that waits for
// it; without an engine the work is dropped. Since it may run after the command has answered,
// `work` must own what it uses. Two deferred pieces may run in either order, so callers store the
// request first and let the work read the latest one.
void with_engine_now_or_soon(const NativeEngineState& state, std::string context,
                             std::function<void(NativeEngine&)> work) {
  if (auto engine = state.engine->try_lock()) {
    if ((*engine)->has_value()) work(***engine);
    return;
  }
  spawn_detached([state, context = std::move(context), work = std::move(work)] {
    auto engine = lock_native_engine(state, context);
    if (engine->has_value()) work(**engine);
  });
}

Result<std::monostate> set_decoder_cache_budget_bytes(NativeEngineState& state, uint64_t budget_bytes) {
  // Kept for an engine made later; stored into this one now or by a worker.
  state.requested_cache_budget->store(budget_bytes);
  // The work reads the stored budget, not this call's argument, so of two racing calls the last
  // one stored wins.
  with_engine_now_or_soon(state, "updating decoder cache budget",
                          [state](NativeEngine& engine) { apply_latest_budget(engine, state); });
  return std::monostate{};
}

Result<NativeDiagnosticsSnapshot> get_native_diagnostics(NativeEngineState& state) {
  // Only tried: when the record is in use, the caller gets default values with the contended flag
  // set instead of waiting.
  auto record = state.diagnostics->try_lock();
  if (!record) {
    NativeDiagnosticsSnapshot contended = default_native_diagnostics();
    contended.diagnosticsLockContended = true;
    return contended;
  }
  if (record->poisoned()) return make_error(std::string("failed to lock native diagnostics: ") + kPoisonedLockError);
  // The per-clip table stays behind: it is never answered.
  auto table = std::move((*record)->last_displayed_frame_by_clip);
  // Copied while the table is out of the record, so its entries are not duplicated under the lock.
  // The table must be back before the release, or the next holder would miss it.
  NativeDiagnosticsSnapshot copy = **record;
  (*record)->last_displayed_frame_by_clip = std::move(table);
  record->release();
  // The copy was taken from a moved-from field, whose content the language leaves unspecified, so
  // it is emptied explicitly.
  copy.last_displayed_frame_by_clip.clear();
  copy.diagnosticsLockContended = false;
  return copy;
}

Result<std::monostate> shutdown_native_engine(NativeEngineState& state) {
  {
    // Locked and released in a scope of its own. Keeping it while waiting for the engine could
    // deadlock with update_native_timeline, which takes this lock while it holds the engine's.
    auto pending = state.pending_timeline->lock();
    if (!pending.poisoned()) pending->reset();
  }
  {
    auto record = state.diagnostics->lock();
    if (!record.poisoned()) *record = default_native_diagnostics();
  }
  auto engine = lock_native_engine(state, "shutting down native engine");
  // Destroys the engine under its lock, and the window records are cleared before the lock is
  // released. The accepted revision and the requested budget are not reset, so they also apply to
  // an engine made later.
  engine->reset();
  state.renderer_windows->clear();
  return std::monostate{};
}

oneshot::Receiver<Result<std::monostate>> close_native_renderer(BlockingRunner& blocking, std::string window_label,
                                                                NativeEngineState& state) {
  print_line("close_native_renderer requested: label=" + window_label);
  // The turn is taken here, in the order of the commands, not when the task runs.
  const uint64_t turn = state.renderer_windows->ask_close(window_label);
  // The wait for the engine lock falls to this task, which holds its own copies because it may run
  // after the call has returned.
  return worker_answer(blocking.spawn([state, label = std::move(window_label), turn]() -> Result<std::monostate> {
                         close_renderer_task(state, label, turn);
                         return std::monostate{};
                       }),
                       "native renderer close task failed: ");
}

}  // namespace qiro
