/*
 * Derives the playhead from an anchor, clock_base and clock_start, plus the real time elapsed
 * since then, scaled by the playback rate. The first playing tick sets the anchor; later ticks
 * either advance from it or, while a decoder lags, move it to now so that held time is not added
 * once playback goes on. Pulling the clock back sets the same pair.
 */
#include "native_engine/playback_clock.h"

#include <cmath>

#include "native_engine/frame_index.h"

namespace qiro {
namespace {

constexpr auto kLongestWarmUpHold = std::chrono::nanoseconds(399'999'999);

bool decoder_warmed_up(const NativeEngine& engine, const NativeClip& clip, double t) {
  auto decoder = engine.decoders.find(format_decoder_key(clip));
  if (decoder == engine.decoders.end()) return false;
  const DecoderDiagnostics d = decoder->second->decoder_diagnostics();
  if (d.requestedPlaybackGeneration != 0 && d.readyPlaybackGeneration < d.requestedPlaybackGeneration) return false;
  // At 25 fps with start 10, sourceIn 2 and t 11 this is frame 25 * 3 = 75, and a decoder that has
  // reached frame 74 counts as warm.
  const int64_t wanted = saturating_round_to_i64((clip.fps > 0 ? clip.fps : 30.0) * (t - clip.start + clip.sourceIn));
  return d.latestDecodedFrameIndex >= saturating_sub_i64(wanted, 1);
}

bool every_decoder_warmed_up(const NativeEngine& engine) {
  const double t = engine.timeline.currentTime;
  for (const NativeClip* clip : active_clips_at(engine.timeline.clips, t)) {
    if (!decoder_warmed_up(engine, *clip, t)) return false;
  }
  return true;
}

double advance(NativeEngine& engine, EngineClock::time_point now) {
  const double rate = engine.timeline.playbackRate;
  // A zero, negative or non-finite rate plays at normal speed.
  const double speed = std::isfinite(rate) && rate > 0 ? rate : 1.0;
  // Measured from the anchor, not added to the last time, so rounding does not build up from tick
  // to tick; clock_start must be set by now.
  const double t = engine.clock_base + std::chrono::duration<double>(now - *engine.clock_start).count() * speed;
  engine.timeline.currentTime = t;
  return t;
}

}  // namespace

std::vector<const NativeClip*> active_clips_at(const std::vector<NativeClip>& clips, double t) {
  std::vector<const NativeClip*> active;
  for (const NativeClip& clip : clips) {
    if (clip.isVideo && !clip.staticFrameBase64 && !clip.particle && clip.start <= t && t < clip.start + clip.duration) {
      active.push_back(&clip);
    }
  }
  return active;
}

double advance_playback_clock(NativeEngine& engine, EngineClock::time_point now) {
  NativeTimelineState& timeline = engine.timeline;
  if (!timeline.isPlaying) {
    engine.warm_up_start.reset();
    return timeline.currentTime;
  }
  if (!engine.clock_start) {
    engine.clock_base = timeline.currentTime;
    engine.clock_start = now;
    engine.warm_up_start = now;
    return timeline.currentTime;
  }
  // Each advance clears this, so a later stall gets the full hold again.
  if (!engine.warm_up_start) engine.warm_up_start = now;
  if (now - *engine.warm_up_start > kLongestWarmUpHold || every_decoder_warmed_up(engine)) {
    engine.warm_up_start.reset();
    return advance(engine, now);
  }
  engine.clock_base = timeline.currentTime;
  engine.clock_start = now;
  return timeline.currentTime;
}

void pull_clock_back(NativeEngine& engine, double t, EngineClock::time_point now) {
  engine.timeline.currentTime = t;
  engine.clock_base = t;
  engine.clock_start = now;
}

}  // namespace qiro
