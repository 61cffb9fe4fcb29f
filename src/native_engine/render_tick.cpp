#include "native_engine/render_tick.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <vector>

#include "windows/displays.h"
#include "native_engine/clip_limits.h"
#include "native_engine/frame_index.h"
#include "native_engine/particles.h"
#include "native_engine/tick_diagnostics.h"

namespace qiro {

namespace {

using compositor::ClipFrame;
using compositor::ClipFrames;
using compositor::FrameTimings;
using compositor::WindowSize;

double milliseconds_between(EngineClock::time_point start, EngineClock::time_point end) {
  return std::chrono::duration<double, std::milli>(end - start).count();
}

// A poisoned record is left alone: the tick goes on without it.
template <class Write>
void with_diagnostics(NativeEngine& engine, Write write) {
  auto record = engine.diagnostics->lock();
  if (!record.poisoned()) write(*record);
}

double source_rate(const std::vector<NativeClip>& clips) {
  for (const NativeClip& clip : clips) {
    if (clip.fps > 0) return clip.fps;
  }
  return 60.0;
}

bool decoder_clip(const NativeClip& clip) { return !clip.staticFrameBase64 && !clip.particle; }

// The tick's own copy of an active clip, without its frame text (megabytes
// for a full-size title, decoded at the apply already): what reads it asks
// only whether there is one.
NativeClip copy_for_tick(const NativeClip& clip) {
  return NativeClip{clip.id,
                    clip.sequenceId,
                    clip.path,
                    clip.start,
                    clip.duration,
                    clip.sourceIn,
                    clip.opacity,
                    clip.isVideo,
                    clip.width,
                    clip.height,
                    clip.fps,
                    clip.alphaMode,
                    clip.staticFrameBase64 ? std::optional<std::string>(std::in_place) : std::nullopt,
                    clip.particle,
                    clip.transform};
}

// How far ahead of the clip-local time a decoder should hold frames, seconds.
double horizon_of(const NativeClip& clip, bool playing) {
  const bool alpha = native_alpha_mode_has_alpha(clip.alphaMode);
  if (!playing) return clip.fps > 0 ? 2.0 / clip.fps : 0.08333333333333333;
  if (!alpha) return clip.fps > 0 ? 16.0 / clip.fps : 0.5333333333333333;
  return clip.fps > 0 ? 24.0 / clip.fps : 1.0;
}

struct DecoderGroup {
  DecoderKey key;
  std::vector<const NativeClip*> clips;  // timeline order
};

std::vector<DecoderGroup> group_by_decoder(const std::vector<NativeClip>& active) {
  std::map<DecoderKey, std::vector<const NativeClip*>> groups;
  for (const NativeClip& clip : active) {
    if (decoder_clip(clip)) groups[format_decoder_key(clip)].push_back(&clip);
  }
  std::vector<DecoderGroup> ordered;
  for (auto& [key, clips] : groups) ordered.push_back({key, std::move(clips)});
  return ordered;
}

// Each composition once, however many renderers share it.
uint64_t texture_memory_bytes(const NativeEngine& engine) {
  uint64_t bytes = 0;
  std::set<const compositor::Composition*> counted;
  for (const auto& [label, renderer] : engine.renderers) {
    if (!renderer->composition || !counted.insert(renderer->composition.get()).second) continue;
    for (const auto& [id, planes] : renderer->composition->clip_textures) {
      const uint64_t luma = uint64_t{planes.width} * planes.height;
      const uint64_t chroma = uint64_t{(planes.width + 1) / 2} * ((planes.height + 1) / 2);
      bytes += luma * (planes.plane_count == 4 ? 2 : 1) + 2 * chroma;
    }
    for (const auto& [id, texture] : renderer->composition->sequence_textures) bytes += uint64_t{texture.width} * texture.height * 4;
  }
  return bytes;
}

void add_timings(FrameTimings& sum, const FrameTimings& timings) {
  sum.uploaded_clips += timings.uploaded_clips;
  sum.upload += timings.upload;
  sum.render += timings.render;
  sum.submit += timings.submit;
  sum.present += timings.present;
}

// A decoder is kept while one of its clips is near the playhead (just
// ended or about to start again after a short gap), and made this long
// before its clip starts: a timeline of thousands of clips holds only the few
// around the playhead. The rest are dropped; their drop stops their workers.
constexpr double kDecoderKeptSeconds = 2.0;

// The decoders of the video clips that start within the next seconds and
// share no decoder with an active clip, by key, each with its first clip.
std::vector<DecoderGroup> upcoming_groups(const std::vector<NativeClip>& clips, double t,
                                          const std::vector<DecoderGroup>& active) {
  std::map<DecoderKey, const NativeClip*> upcoming;
  for (const NativeClip& clip : clips) {
    if (!clip.isVideo || !decoder_clip(clip) || clip.path.empty()) continue;
    if (!(t < clip.start && clip.start <= t + kDecoderKeptSeconds)) continue;
    upcoming.try_emplace(format_decoder_key(clip), &clip);
  }
  std::vector<DecoderGroup> groups;
  for (const auto& [key, clip] : upcoming) {
    const bool shared = std::any_of(active.begin(), active.end(), [&](const DecoderGroup& g) { return g.key == key; });
    if (!shared) groups.push_back({key, {clip}});
  }
  return groups;
}

void evict_far_decoders(EngineScene& scene, double t) {
  std::set<DecoderKey> near;
  for (const NativeClip& clip : scene.timeline.clips) {
    if (!decoder_clip(clip) || clip.path.empty()) continue;
    if (clip.start - kDecoderKeptSeconds <= t && t < clip.start + clip.duration + kDecoderKeptSeconds) {
      near.insert(format_decoder_key(clip));
    }
  }
  std::erase_if(scene.decoders, [&](const auto& entry) { return !near.contains(entry.first); });
}

// At most this many decoders at once, whatever the budget allows.
constexpr size_t kMostDecoders = 64;

// What the engine may play: the device's texture limit and the cache budget.
struct ClipLimits {
  uint32_t max_texture_dimension;
  uint64_t memory_budget;

  std::optional<std::string> refusal(const NativeClip& clip) const {
    return clip_size_refusal(clip, max_texture_dimension, memory_budget);
  }
};

ClipLimits limits_of(const NativeEngine& engine) {
  return {engine.services->max_texture_dimension(), engine.cache_budget};
}

// The video clips a decoder serves (no text frame, no particles, a size the
// engine plays) with start <= t < start + duration, in timeline order.
std::vector<const NativeClip*> active_clips_at(const std::vector<NativeClip>& clips, double t, const ClipLimits& limits) {
  std::vector<const NativeClip*> active;
  for (const NativeClip& clip : clips) {
    if (clip.isVideo && !clip.staticFrameBase64 && !clip.particle && clip.start <= t && t < clip.start + clip.duration &&
        !limits.refusal(clip)) {
      active.push_back(&clip);
    }
  }
  return active;
}

constexpr auto kLongestWarmUpHold = std::chrono::nanoseconds(399'999'999);

bool decoder_warmed_up(const EngineScene& scene, const NativeClip& clip, double t) {
  const DecoderKey key = format_decoder_key(clip);
  if (scene.left_out.contains(key)) return true;  // nothing to wait for
  auto decoder = scene.decoders.find(key);
  if (decoder == scene.decoders.end()) return false;
  if (decoder->second->failure()) return true;  // nothing to wait for
  const DecoderDiagnostics d = decoder->second->decoder_diagnostics();
  if (d.requestedPlaybackGeneration != 0 && d.readyPlaybackGeneration < d.requestedPlaybackGeneration) return false;
  const int64_t wanted = saturating_round_to_i64((clip.fps > 0 ? clip.fps : 30.0) * (t - clip.start + clip.sourceIn));
  return d.latestDecodedFrameIndex >= saturating_sub_i64(wanted, 1);
}

bool every_decoder_warmed_up(const EngineScene& scene, const ClipLimits& limits) {
  const double t = scene.timeline.currentTime;
  for (const NativeClip* clip : active_clips_at(scene.timeline.clips, t, limits)) {
    if (!decoder_warmed_up(scene, *clip, t)) return false;
  }
  return true;
}

double advance(EngineScene& scene, EngineClock::time_point now) {
  const double t = scene.clock_base + std::chrono::duration<double>(now - *scene.clock_start).count() *
                                          playback_speed(scene.timeline.playbackRate);
  scene.timeline.currentTime = t;
  return t;
}

// Beyond this the engine's clock jumps to the editor's; below it the drift
// is taken up by running at most this much faster or slower.
constexpr double kDriftJumpSeconds = 0.25;
constexpr double kDriftCatchUpRate = 0.25;

// The editor's clock is the show's: a drift beyond one frame, whatever made
// it (a slow tick, a decoder the start waited for), is corrected.
double follow_editor_clock(EngineScene& scene, double t, EngineClock::time_point now, double interval,
                           double frame_duration) {
  if (!scene.editor_clock_at) return t;
  const double speed = playback_speed(scene.timeline.playbackRate);
  const double editor = scene.editor_clock_time + std::chrono::duration<double>(now - *scene.editor_clock_at).count() * speed;
  const double drift = editor - t;
  if (std::abs(drift) > kDriftJumpSeconds) {
    t = editor;
    scene.correcting_drift = false;
  } else if (scene.correcting_drift || std::abs(drift) > frame_duration) {
    const double most = kDriftCatchUpRate * speed * std::max(interval, 0.0);
    const double step = std::clamp(drift, -most, most);
    t += step;
    scene.correcting_drift = std::abs(drift - step) > frame_duration / 4;
  } else {
    return t;
  }
  scene.clock_base = t;
  scene.clock_start = now;
  scene.timeline.currentTime = t;
  return t;
}

// One tick's clock step; answers the tick's time. When playback starts the
// clock holds while a video clip at the playhead waits for its decoder, for
// no more than 0.4 s; from then on it follows the editor's.
double advance_playback_clock(EngineScene& scene, const ClipLimits& limits, EngineClock::time_point now,
                              double interval, double frame_duration) {
  NativeTimelineState& timeline = scene.timeline;
  if (!timeline.isPlaying) {
    scene.warm_up_start.reset();
    return timeline.currentTime;
  }
  if (!scene.clock_start) {
    scene.clock_base = timeline.currentTime;
    scene.clock_start = now;
    scene.warm_up_start = now;
    return timeline.currentTime;
  }
  if (scene.warm_up_start) {
    if (now - *scene.warm_up_start <= kLongestWarmUpHold && !every_decoder_warmed_up(scene, limits)) {
      scene.clock_base = timeline.currentTime;
      scene.clock_start = now;
      return timeline.currentTime;
    }
    scene.warm_up_start.reset();
  }
  return follow_editor_clock(scene, advance(scene, now), now, interval, frame_duration);
}

}  // namespace

Result<void> native_render_tick(NativeEngine& engine, const WindowSizes& sizes, EngineClock::time_point now) {
  return native_render_tick(engine, engine.live, sizes, now);
}

Result<void> native_render_tick(NativeEngine& engine, EngineScene& scene, const WindowSizes& sizes,
                                EngineClock::time_point now) {
  NativeTimelineState& timeline = scene.timeline;

  const double interval = std::chrono::duration<double>(now - scene.last_tick).count();
  scene.last_tick = now;
  const double fps = source_rate(timeline.clips);
  const double frame_duration = 1.0 / fps;
  const bool playing = timeline.isPlaying;
  const bool late = playing && interval > 1.5 * frame_duration;
  with_diagnostics(engine, [&](auto& record) { note_tick_timing(record, interval, playing, frame_duration); });

  const ClipLimits limits = limits_of(engine);
  double t = advance_playback_clock(scene, limits, now, interval, frame_duration);
  with_diagnostics(engine, [&](auto& record) { note_clock(record, playing, fps, interval, t); });

  std::vector<NativeClip> active;
  std::vector<NativeClipNotice> notices;
  for (const NativeClip& clip : timeline.clips) {
    if (!(clip.start <= t && t < clip.start + clip.duration)) continue;
    if (auto refusal = limits.refusal(clip)) {
      notices.push_back({clip.id, "tooLarge", std::move(*refusal)});
      continue;
    }
    active.push_back(copy_for_tick(clip));
  }
  with_diagnostics(engine, [&](auto& record) { record.activeClipCount = active.size(); });

  const std::vector<DecoderGroup> groups = group_by_decoder(active);
  uint64_t alpha_groups = 0;
  // Every decoder holds at least one frame: new ones are made while the
  // frames of the active ones fit in the budget (the first always).
  uint64_t committed_bytes = 0;
  size_t decoder_count = 0;
  for (const DecoderGroup& group : groups) {
    if (auto found = scene.decoders.find(group.key); found != scene.decoders.end()) {
      committed_bytes += found->second->frame_byte_size();
      ++decoder_count;
    }
  }
  // A group left out now is not waited for by the next tick's clock: a show
  // goes on without it.
  std::set<DecoderKey> left_out;
  auto leave_out = [&](const DecoderGroup& group, const char* kind, const std::string& detail) {
    left_out.insert(group.key);
    for (const NativeClip* clip : group.clips) notices.push_back({clip->id, kind, detail});
  };
  auto make_within_budget = [&](const DecoderGroup& group) {
    const NativeClip& first = *group.clips.front();
    const uint64_t bytes = frame_byte_size_of(first.width, first.height, native_alpha_mode_has_alpha(first.alphaMode));
    if (decoder_count >= kMostDecoders || (decoder_count > 0 && committed_bytes + bytes > engine.cache_budget)) {
      return false;
    }
    scene.decoders.emplace(group.key, engine.services->make_decoder(first));
    committed_bytes += bytes;
    ++decoder_count;
    return true;
  };
  for (const DecoderGroup& group : groups) {
    const NativeClip& first = *group.clips.front();
    if (native_alpha_mode_has_alpha(first.alphaMode)) ++alpha_groups;
    if (scene.decoders.contains(group.key)) continue;
    // A clip without a file would get a decoder that eviction drops again
    // at once, every tick.
    if (first.path.empty()) {
      leave_out(group, "sourceRefused", "the clip names no file");
      continue;
    }
    if (!make_within_budget(group)) {
      leave_out(group, "overBudget", "no decoder is left within the decoder cache budget");
    }
  }
  // A bake is a file: one without a clip the show has would differ from
  // machine to machine (texture limit, budget), so it stops and says why.
  if (engine.bake_request && !notices.empty()) {
    return make_error("native bake cannot render clip " + notices.front().clipId + ": " + notices.front().detail);
  }

  // Only a bake tick waits for exact frames: whatever a timeline says, a
  // render-loop pass never waits on its decoders.
  const bool baking = engine.bake_request.has_value();
  const bool request_playing = playing && !baking;
  // While playing, the clips about to start warm up from their first frame,
  // so that a cut shows the next clip's picture on time, never a black one.
  if (request_playing) {
    for (const DecoderGroup& group : upcoming_groups(timeline.clips, t, groups)) {
      const NativeClip& first = *group.clips.front();
      if (limits.refusal(first)) continue;
      if (!scene.decoders.contains(group.key) && !make_within_budget(group)) continue;
      scene.decoders.at(group.key)->request_window(first.sourceIn, first.sourceIn + horizon_of(first, true), true,
                                                   active.size(), alpha_groups, engine.cache_budget);
    }
  }

  const uint64_t budget = engine.cache_budget;
  const auto selection_start = engine.stopwatch();
  ClipFrames frames;
  for (const NativeClip& clip : active) {
    if (clip.particle) {
      const auto drawing_start = engine.stopwatch();
      ParticleDrawing drawing;
      DecodedFrame frame = render_particle_frame(clip, t, &drawing);
      const double drawing_ms = milliseconds_between(drawing_start, engine.stopwatch());
      if (drawing.drawn < drawing.live) {
        notices.push_back({clip.id, "particlesLimited",
                           "drew " + std::to_string(drawing.drawn) + " of " + std::to_string(drawing.live) +
                               " live particles"});
      }
      frames.insert_or_assign(clip.id, ClipFrame{clip, std::move(frame), true});
      with_diagnostics(engine, [&](auto& record) { note_particle_frame(record, drawing_ms); });
    } else if (auto found = scene.static_frames.find(clip.id); found != scene.static_frames.end()) {
      frames.insert_or_assign(clip.id, ClipFrame{clip, found->second.frame, found->second.changed});
      found->second.changed = false;
    }
  }

  std::vector<NativeCacheRange> ranges;
  RenderPhase phase;
  for (const DecoderGroup& group : groups) {
    auto found = scene.decoders.find(group.key);
    if (found == scene.decoders.end()) continue;
    DecoderBackend& decoder = *found->second;
    const NativeClip& first = *group.clips.front();
    const double local_time = first.isVideo ? t - first.start + first.sourceIn : 0.0;
    const double horizon = horizon_of(first, request_playing);
    decoder.request_window(local_time, local_time + horizon, request_playing, active.size(), alpha_groups, budget);
    if (auto failed = decoder.failure(); failed && !baking) {
      leave_out(group, "sourceRefused", *failed);
      continue;
    }

    const double bake_time = timeline.bakeTargetTime.value_or(t);
    Result<FrameChoice> choice =
        baking ? decoder.wait_for_exact_frame(first.isVideo ? bake_time - first.start + first.sourceIn : 0.0)
               : decoder.frame_at(local_time);
    if (!choice && baking) return make_error(choice.error());
    if (!choice) continue;  // the decoder's error, once; its clips keep their last picture
    const double selection_ms = milliseconds_between(selection_start, engine.stopwatch());
    const DecoderDiagnostics figures = decoder.decoder_diagnostics();
    const auto ready = decoder.ready_frame_indices();
    with_diagnostics(engine, [&](auto& record) { note_decoder_choice(record, selection_ms, *choice, group.clips, figures); });
    append_cache_ranges(ranges, group.clips, ready, local_time, horizon);
    phase.hw_transfer_ms += figures.hwTransferTimeMs;
    phase.color_convert_ms += figures.colorConvertTimeMs;
    phase.frame_copy_ms += figures.frameCopyTimeMs;

    if (choice->ready && choice->displayedFrameIndex) {
      for (const NativeClip* clip : group.clips) {
        frames.insert_or_assign(clip->id, ClipFrame{*clip, choice->frame, choice->changed});
      }
    }
  }
  with_diagnostics(engine, [&](auto& record) {
    record.cacheRanges = std::move(ranges);
    record.clipNotices = std::move(notices);
  });
  scene.left_out = std::move(left_out);

  // A bake frame is drawn once, by the bake renderer when there is one (every
  // renderer would draw the same bytes); the window renderers present
  // nothing meanwhile.
  const NativeOutput* bake_output = nullptr;
  if (engine.bake_request) {
    for (const NativeOutput& output : timeline.outputs) {
      if (output.enabled && output.id == engine.bake_request->output_id) {
        bake_output = &output;
        break;
      }
    }
  }
  const uint64_t tick = ++engine.ticks;
  const bool bake_renderer_installed = engine.renderers.contains(kBakeRendererLabel);
  for (auto& [label, renderer] : engine.renderers) {
    // A bake tick draws its output or nothing: the bake's scene never
    // reaches the windows.
    if (engine.bake_request && !bake_output) break;
    const bool bake_renderer = label == kBakeRendererLabel;
    if (bake_renderer && !bake_output) continue;
    if (bake_output) {
      if (bake_renderer_installed && !bake_renderer) continue;
      const BakeRequest& request = *engine.bake_request;
      if (request.width == 0 || request.height == 0) {
        return make_error("native bake target size must be greater than zero");
      }
      const compositor::FrameInputs inputs{active,           frames,           false,
                                           *bake_output,     timeline.surfaces, timeline.sequences,
                                           timeline.fallbackSequenceId, {request.width, request.height}, std::nullopt,
                                           tick};
      auto pixels = engine.services->render_bake_frame(*renderer, inputs, request.width, request.height);
      if (!pixels) return make_error(pixels.error());
      engine.bake_frame = std::move(*pixels);
      continue;
    }
    if (renderer->paused) continue;
    auto size = sizes.find(label);
    const bool sized = size != sizes.end() && size->second.width > 0 && size->second.height > 0;
    if (sized) engine.services->resize_surface(*renderer, size->second.width, size->second.height);
    const NativeOutput* output = choose_window_output(timeline.outputs, label);
    if (!output) continue;
    const WindowSize window_size =
        sized ? size->second
              : WindowSize{renderer->surface_configuration.width, renderer->surface_configuration.height};
    const compositor::FrameInputs inputs{active,           frames,           late,
                                         *output,          timeline.surfaces, timeline.sequences,
                                         timeline.fallbackSequenceId, window_size, std::nullopt,
                                         tick};
    if (auto timings = engine.services->render_frame(*renderer, inputs)) {
      add_timings(phase.timings, *timings);
      if (timings->presented) saturating_add(renderer->presented_frames, 1);
    }
  }

  phase.texture_memory_bytes = texture_memory_bytes(engine);
  std::vector<NativeWindowRenderer> windows;
  for (const auto& [label, renderer] : engine.renderers) {
    if (label != kBakeRendererLabel) windows.push_back({label, renderer->paused, renderer->presented_frames});
  }
  with_diagnostics(engine, [&](auto& record) {
    note_render_phase(record, phase);
    record.windowRenderers = std::move(windows);
  });

  evict_far_decoders(scene, t);
  return {};
}

const NativeOutput* choose_window_output(const std::vector<NativeOutput>& outputs, const std::string& window_label) {
  const NativeOutput* first_enabled = nullptr;
  for (const NativeOutput& output : outputs) {
    if (!output.enabled) continue;
    if (!first_enabled) first_enabled = &output;
    if (output.displayId && windows::format_projection_label(*output.displayId) == window_label) return &output;
  }
  return first_enabled;
}

}  // namespace qiro
