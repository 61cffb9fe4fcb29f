#pragma once
// The engine commands and the threads they start. None of the commands the
// front end sends often (timeline updates, diagnostics polls, budgets) waits
// for the engine lock on the main thread.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "native_engine/native_engine_state.h"
#include "platform/system/oneshot.h"
#include "platform/system/result.h"
#include "platform/system/task_pool.h"
#include "platform/webview/host.h"

namespace qiro {

using EngineGuard = PoisonedLock<std::optional<NativeEngine>>::Guard;

// Waits for the engine lock. A poisoned one is used all the same, after the
// line "Recovering poisoned native engine lock while {context}: ...".
EngineGuard lock_native_engine(const NativeEngineState& state, std::string_view context);

// Registers the window's renderer under its label (engine lock held). A
// renderer already there for the same window is kept; one left behind by a
// window that went away is replaced.
Result<void> install_window_renderer(NativeEngine& engine, RendererWindows& windows, const std::string& label,
                                     std::shared_ptr<webview::Window> window,
                                     const std::optional<webview::NativeWindowHandle>& handle,
                                     compositor::WindowSize size);

// Gives the window's renderer, when there is one, the pause its window was
// asked for last (engine lock held): paused, it draws nothing and its native
// layer is hidden; resumed, the layer is shown again.
void apply_renderer_pause(NativeEngine& engine, const RendererWindows& windows, const std::string& label);

// How an engine comes to be: on the GPU in the program, with fakes in tests.
// Called without any lock held, with the budget the front end asked for.
using EngineMaker = std::function<Result<NativeEngine>(std::optional<uint64_t> cache_budget)>;

// Starts the thread that makes the engine when there is none, starts its
// render loop, and registers the window's renderer (none for an empty label).
// The init takes its turn against the window's closes at the call.
void start_renderer_init(webview::Host& app, std::string window_label, const NativeEngineState& state,
                         EngineMaker make_engine);

// Drops one window's renderer, waiting for the engine lock: the output
// windows' release hook (never on the main thread).
void release_window_renderer(const NativeEngineState& state, const std::string& window_label);

// Runs `work` on the engine (when there is one) at once if the engine lock is
// free, else on a thread of its own that waits for the lock: the main thread
// never waits behind a slow tick.
void with_engine_now_or_soon(const NativeEngineState& state, std::string context,
                             std::function<void(NativeEngine&)> work);

// The close command's task: the release, said on standard output. `turn` is
// the close's, from `RendererWindows::ask_close` when it was asked for.
void close_renderer_task(const NativeEngineState& state, const std::string& window_label, uint64_t turn);

// The command bodies.
Result<std::monostate> init_native_renderer(webview::Host& app, std::string window_label, NativeEngineState& state);
// Keep the window's renderer (or the one an init in flight makes) but stop or
// restart its drawing; they answer at once.
Result<std::monostate> pause_native_renderer(NativeEngineState& state, std::string window_label);
Result<std::monostate> resume_native_renderer(NativeEngineState& state, std::string window_label);
Result<std::monostate> update_native_timeline(NativeEngineState& state, NativeTimelineState timeline_state);
Result<std::monostate> set_decoder_cache_budget_bytes(NativeEngineState& state, uint64_t budget_bytes);
Result<NativeDiagnosticsSnapshot> get_native_diagnostics(NativeEngineState& state);
Result<std::monostate> shutdown_native_engine(NativeEngineState& state);
oneshot::Receiver<Result<std::monostate>> close_native_renderer(BlockingRunner& blocking, std::string window_label,
                                                                NativeEngineState& state);

}  // namespace qiro
