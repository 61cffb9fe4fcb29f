#pragma once
// The native playback engine: what the engine lock guards. Its thread-free
// parts (timeline, clock, renderers, decoders, static frames) are touched only
// by the holder of the engine lock.
#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "native_engine/compositor/native_renderer.h"
#include "native_engine/decoded_frame/decoded_frame.h"
#include "native_engine/decoder_backend.h"
#include "native_engine/engine_services.h"
#include "platform/system/poisoned_lock.h"
#include "records/native_diagnostics.h"
#include "records/native_timeline_state.h"

namespace qiro {

using EngineClock = std::chrono::steady_clock;

// The text under which clips share one decoder (and the compositor names
// the clip's textures): source path hash, frame size, rate, alpha mode and
// source offset in microseconds.
using DecoderKey = std::string;

// SipHash-1-3 with zero keys over the path's bytes and one 0xFF byte.
uint64_t decoder_path_hash(const std::string& path);

// "path:{hash:016x}|{w}x{h}|fps:{fps:.6}|alpha:{Name}|offset_us:{offset}"
DecoderKey format_decoder_key(const NativeClip& clip);

// A text clip's planar frame from the timeline state. Changed until a tick
// has handed it on, and only when its bytes differ from the ones before.
struct StaticFrame {
  DecodedFrame frame;
  bool changed = true;
};

// The output, and its size, that one bake tick renders into an offscreen
// target and reads back.
struct BakeRequest {
  std::string output_id;
  uint32_t width = 0;
  uint32_t height = 0;
};

// The key of the renderer that draws bake frames; render-loop passes leave it
// alone.
inline constexpr const char* kBakeRendererLabel = "native-bake-main";

using DiagnosticsHandle = std::shared_ptr<PoisonedLock<NativeDiagnosticsSnapshot>>;

// What one tick renders, and what it keeps from tick to tick: a timeline,
// its clock, the decoders of its clips and its text frames. The engine's
// own scene follows the editor; each native bake renders a scene of its own,
// so neither moves or drops the other's decoders.
struct EngineScene {
  EngineScene(NativeTimelineState timeline, EngineClock::time_point now);

  NativeTimelineState timeline;
  EngineClock::time_point last_tick;
  std::optional<EngineClock::time_point> clock_start;    // empty while paused
  std::optional<EngineClock::time_point> warm_up_start;  // of the current decoder warm-up check
  double clock_base = 0.0;                                // timeline time at clock_start
  // The editor's clock while playing: its last reading and when that
  // arrived. The engine's clock is kept on it.
  std::optional<EngineClock::time_point> editor_clock_at;
  double editor_clock_time = 0.0;
  bool correcting_drift = false;  // until the drift is well within a frame

  // Clips with equal keys share one decoder.
  std::map<DecoderKey, std::unique_ptr<DecoderBackend>> decoders;
  // By clip id.
  std::map<std::string, StaticFrame> static_frames;
  // The decoder groups the last tick left out (no decoder for them, or a
  // dead one): named in the notices, and nothing the clock waits for.
  std::set<DecoderKey> left_out;
  // A bake's scene: the number of the start that made it.
  uint64_t bake_number = 0;
};

struct NativeEngine {
  NativeEngine(std::unique_ptr<EngineServices> services, DiagnosticsHandle diagnostics, uint64_t cache_budget,
               EngineClock::time_point now);

  // Every engine of the process has its own; a render loop serves one.
  uint64_t generation = 0;
  bool has_render_loop = false;
  // First, so that it goes last: renderers and decoders came from it.
  std::unique_ptr<EngineServices> services;

  // By window label.
  std::map<std::string, std::unique_ptr<compositor::NativeRenderer>> renderers;

  // The editor's scene: every timeline update replaces its timeline, and
  // render-loop passes render it.
  EngineScene live;
  // The running native bakes' scenes, by bake folder (its canonical text),
  // from the bake's start to its finish or cancel.
  std::map<std::string, EngineScene> bakes;

  DiagnosticsHandle diagnostics;
  uint64_t cache_budget = 0;  // bytes; each tick clamps its use

  // Ticks run so far: numbers each tick's frames, so that its outputs share
  // the uploads and compositing of the tick.
  uint64_t ticks = 0;

  // What a tick times its own work with (the diagnostics' durations); tests
  // put a clock of their own here. What a tick draws never depends on it.
  std::function<EngineClock::time_point()> stopwatch = [] { return EngineClock::now(); };

  // Set for one bake tick; the tick leaves the read-back RGBA bytes behind.
  std::optional<BakeRequest> bake_request;
  std::optional<std::vector<uint8_t>> bake_frame;
};

// max(RAM / 16, 512 MiB), at most 2 GiB.
uint64_t default_cache_budget(uint64_t ram_bytes);

// The timeline of a new engine: 1920 x 1080, rate 1, nothing in it.
NativeTimelineState empty_native_timeline();

// A timeline's rate as the clock uses it: 1 for one that is not finite or
// not above 0.
double playback_speed(double rate);

// Installing a timeline state in one of the engine's scenes (the editor's
// when none is named): its text frames, its clock, and one more timeline
// update in the diagnostics. Engine lock held. An update that keeps the show
// playing at its rate leaves the engine's clock running and gives it the
// editor's reading to follow.
// Throws when the diagnostics lock is poisoned, after the state is in place.
void apply_native_timeline(NativeEngine& engine, EngineScene& scene, NativeTimelineState state,
                           EngineClock::time_point now = EngineClock::now());
void apply_native_timeline(NativeEngine& engine, NativeTimelineState state,
                           EngineClock::time_point now = EngineClock::now());

}  // namespace qiro
