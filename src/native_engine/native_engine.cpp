/*
 * Sets up the engine's state and installs timeline updates in its scenes. An update first rebuilds
 * the text frames, then either lets the scene's clock run on or anchors it anew, and last counts
 * itself in the diagnostics. The decoder keys are also built here, as plain text, so that clips
 * with equal text can share a decoder.
 */
#include "native_engine/native_engine.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <stdexcept>

#include "native_engine/frame_index.h"
#include "platform/system/base64_decode.h"
#include "platform/system/siphash.h"

namespace qiro {

namespace {

// Raised before use, so the first engine gets 1. Atomic, so engines made at the same moment still
// get different numbers.
std::atomic<uint64_t> last_generation{0};

// The largest double needs 309 digits, a point, six decimals and a sign, which fits the buffer.
// NaN is spelled out because printf's text for it varies between platforms. 30000/1001 gives
// "29.970030".
std::string six_decimals(double value) {
  if (std::isnan(value)) return "NaN";
  char text[400];
  std::snprintf(text, sizeof text, "%.6f", value);
  return text;
}

bool same_bytes(const DecodedFrame& frame, const std::vector<uint8_t>& bytes) {
  return frame && frame->size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), frame->data());
}

// A frame that does not decode or does not fit its clip's size is left out.
void rebuild_static_frames(EngineScene& scene, const NativeTimelineState& state) {
  std::map<std::string, StaticFrame> previous;
  // The scene's map starts empty, so clips that left the timeline lose their frames; the old ones
  // serve only for the comparison below.
  previous.swap(scene.static_frames);
  for (const NativeClip& clip : state.clips) {
    if (!clip.staticFrameBase64) continue;
    auto bytes = base64_decode(*clip.staticFrameBase64);
    if (!bytes) continue;
    if (bytes->size() != frame_byte_size_of(clip.width, clip.height, native_alpha_mode_has_alpha(clip.alphaMode))) {
      continue;
    }
    // The same picture keeps its frame, so the compositor need not upload it again.
    auto kept = previous.find(clip.id);
    if (kept != previous.end() && same_bytes(kept->second.frame, *bytes)) {
      // The changed mark is kept as it was: a frame no tick has handed on yet stays marked, and
      // one already handed on is not marked again.
      scene.static_frames.insert_or_assign(clip.id, kept->second);
      continue;
    }
    auto frame = FrameBytes::allocate(bytes->size());
    // An empty vector's data may be null, which memcpy must not get even for zero bytes.
    if (!bytes->empty()) std::memcpy(frame->data(), bytes->data(), bytes->size());
    scene.static_frames.insert_or_assign(clip.id, StaticFrame{std::move(frame), true});
  }
}

}  // namespace

EngineScene::EngineScene(NativeTimelineState timeline, EngineClock::time_point now)
    : timeline(std::move(timeline)), last_tick(now) {}

NativeEngine::NativeEngine(std::unique_ptr<EngineServices> services, DiagnosticsHandle diagnostics,
                           uint64_t cache_budget, EngineClock::time_point now)
    : generation(++last_generation),
      services(std::move(services)),
      live(empty_native_timeline(), now),
      diagnostics(std::move(diagnostics)),
      cache_budget(cache_budget) {}

uint64_t default_cache_budget(uint64_t ram_bytes) {
  constexpr uint64_t kFloor = 536870912ULL, kCap = 2147483648ULL;
  // 16 GiB of RAM gives 1 GiB; 4 GiB gives 256 MiB, raised to the floor; 64 GiB gives 4 GiB, cut
  // to the cap.
  return std::min(std::max(ram_bytes / 16, kFloor), kCap);
}

NativeTimelineState empty_native_timeline() {
  NativeTimelineState timeline;
  timeline.playbackRate = 1.0;
  timeline.sequenceWidth = 1920;
  timeline.sequenceHeight = 1080;
  return timeline;
}

uint64_t decoder_path_hash(const std::string& path) {
  SipHasher13 hasher(0, 0);
  hasher.write(path);
  const uint8_t terminator = 0xFF;
  hasher.write(std::span(&terminator, 1));
  return hasher.finish64();
}

DecoderKey format_decoder_key(const NativeClip& clip) {
  char hash[17];
  std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(decoder_path_hash(clip.path)));
  // Two pieces cut from one source keep the same offset: sourceIn 5 at start 2 and sourceIn 7 at
  // start 4 both give 3000000.
  const int64_t offset_us = saturating_round_to_i64((clip.sourceIn - clip.start) * 1000000.0);
  return std::string("path:") + hash + "|" + std::to_string(clip.width) + "x" + std::to_string(clip.height) +
         "|fps:" + six_decimals(clip.fps) + "|alpha:" + native_alpha_mode_debug_name(clip.alphaMode) +
         "|offset_us:" + std::to_string(offset_us);
}

double playback_speed(double rate) { return std::isfinite(rate) && rate > 0 ? rate : 1.0; }

void apply_native_timeline(NativeEngine& engine, NativeTimelineState state, EngineClock::time_point now) {
  apply_native_timeline(engine, engine.live, std::move(state), now);
}

void apply_native_timeline(NativeEngine& engine, EngineScene& scene, NativeTimelineState state,
                           EngineClock::time_point now) {
  // Must come before the state is moved into the scene below, since it reads the clips from it.
  rebuild_static_frames(scene, state);
  if (state.isPlaying) {
    scene.editor_clock_time = state.currentTime;
    scene.editor_clock_at = now;
  } else {
    scene.editor_clock_at.reset();
    scene.correcting_drift = false;
  }
  // While the show plays on, the editor's reading only steers the engine's
  // clock (the tick corrects the drift): re-anchoring at every update would
  // make each update's delay a jerk of the picture.
  const bool plays_on = state.isPlaying && scene.clock_start && scene.timeline.isPlaying &&
                        playback_speed(state.playbackRate) == playback_speed(scene.timeline.playbackRate);
  if (plays_on) {
    // The engine's own time replaces the editor's in the new state. With the engine at 10.02 and a
    // reading of 10.00, the timeline stays at 10.02 and 10.00 remains in editor_clock_time;
    // clock_base and clock_start are not touched.
    state.currentTime = scene.timeline.currentTime;
    scene.timeline = std::move(state);
  } else {
    // A start, a pause, an update while paused or a change of rate takes the editor's time as the
    // new base. The old base and start time belong to the old rate, so both are replaced together.
    scene.clock_base = state.currentTime;
    if (state.isPlaying) {
      scene.clock_start = now;
      scene.warm_up_start = now;
    } else {
      scene.clock_start.reset();
      scene.warm_up_start.reset();
    }
    scene.timeline = std::move(state);
    scene.last_tick = now;
  }

  auto diagnostics = engine.diagnostics->lock();
  if (diagnostics.poisoned()) throw std::runtime_error("native diagnostics lock is poisoned");
  saturating_add(diagnostics->timelineUpdates, 1);
}

}  // namespace qiro
