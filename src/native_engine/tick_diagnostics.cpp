/*
 * Turns the figures of one render tick into the diagnostics record that it is handed, and works
 * out which stretches of each clip are decoded or still wanted. The timing and clock steps come
 * first, since the later frame step stamps its jumps with the time they stored. Frame choices then
 * update counters, maxima and a per-clip memory of the last frame shown, which outlives the tick
 * and lets the next one spot repeats and backward jumps. Counters saturate instead of wrapping, so
 * a long session cannot bring them back to zero.
 */
#include "native_engine/tick_diagnostics.h"

#include <algorithm>
#include <cmath>

#include "native_engine/frame_index.h"

namespace qiro {
namespace {

// A NaN maximum is replaced by the first real value.
void raise_max(double& maximum, double value) {
  // A NaN value compares false, so it leaves a real maximum alone.
  if (std::isnan(maximum) || value > maximum) maximum = value;
}

double milliseconds(const compositor::Milliseconds& duration) { return duration.count(); }

// Frames lo to hi, both included, become a millisecond span on the timeline, cut to the clip. At
// 25 fps with start 10 and sourceIn 2, frames 50 to 74 cover source seconds 2 to 3, and the offset
// of 8 moves them to 10000 to 11000 ms.
void push_span(std::vector<NativeCacheRange>& ranges, const NativeClip& clip, int64_t lo, int64_t hi,
               const char* status) {
  const double rate = std::max(clip.fps, 1.0);
  const double offset = clip.start - clip.sourceIn;
  const double from = static_cast<double>(lo) / rate + offset;
  const double to = (static_cast<double>(hi) + 1.0) / rate + offset;
  const double clip_end = clip.start + clip.duration;
  // A NaN rate passes through std::max and makes both ends NaN; the span then falls back to the
  // clip's own bounds.
  const double start = std::isnan(from) ? clip.start : std::max(clip.start, from);
  const double end = std::isnan(to) ? clip_end : std::min(clip_end, to);
  // Spans wholly outside the clip come out empty or reversed here and are dropped.
  if (end * 1000.0 > start * 1000.0) ranges.push_back({clip.id, start * 1000.0, end * 1000.0, status});
}

// The window's runs with every index of a ready run taken out.
std::vector<std::pair<int64_t, int64_t>> minus_runs(int64_t lo, int64_t hi,
                                                    const std::vector<std::pair<int64_t, int64_t>>& ready) {
  std::vector<std::pair<int64_t, int64_t>> left;
  // `next` is the lowest index not yet accounted for. With a window of 10 to 20 and ready runs 12
  // to 14 and 18 to 25, the result is 10 to 11 and 15 to 17.
  int64_t next = lo;
  for (const auto& [first, last] : ready) {  // ascending, disjoint
    if (next > hi) break;
    if (last < next) continue;
    if (first > next) left.emplace_back(next, std::min(hi, first - 1));
    // Leaving here also keeps `last + 1` from overflowing when a run ends at the largest index.
    if (last >= hi) return left;
    next = last + 1;
  }
  if (next <= hi) left.emplace_back(next, hi);
  return left;
}

}  // namespace

void note_tick_timing(NativeDiagnosticsSnapshot& record, double interval_seconds, bool playing, double d) {
  record.tickIntervalMs = interval_seconds * 1000.0;
  raise_max(record.maxTickIntervalMs, record.tickIntervalMs);
  // Up to one and a half frame durations counts as jitter. With d at 0.04 s, an interval of 0.1 s
  // holds two whole frames, one of which this tick shows, so one is added as dropped.
  if (playing && interval_seconds > 1.5 * d) {
    const double quotient = std::floor(interval_seconds / d);
    // The cap lies below 2^64, which keeps the cast defined even for an infinite quotient; NaN
    // fails the test and gives 0.
    const uint64_t missed = quotient > 0 ? static_cast<uint64_t>(std::min(quotient, 1.8e19)) : 0;
    if (missed > 0) saturating_add(record.droppedFrames, missed - 1);
  }
}

// Plain assignments only, no counters, so a second call in the same tick just replaces the values.
void note_clock(NativeDiagnosticsSnapshot& record, bool playing, double source_fps, double interval_seconds,
                double t) {
  record.isPlaying = playing;
  record.sourceFps = source_fps;
  record.expectedFrameDurationMs = 1000.0 / source_fps;
  record.playbackDeltaMs = interval_seconds * 1000.0;
  record.currentTimeMs = t * 1000.0;
}

// Drawing time is stored in the decode fields. Decoder groups pass through here too, so
// decodedFrames counts frame selections of both kinds.
void note_particle_frame(NativeDiagnosticsSnapshot& record, double drawing_ms) {
  record.decodeTimeMs = drawing_ms;
  raise_max(record.maxDecodeTimeMs, drawing_ms);
  saturating_add(record.frameSelectionCount, 1);
  record.decodedFrames = record.frameSelectionCount;
}

void note_decoder_choice(NativeDiagnosticsSnapshot& record, double selection_ms, const FrameChoice& choice,
                         const std::vector<const NativeClip*>& clips, const DecoderDiagnostics& decoder) {
  note_particle_frame(record, selection_ms);
  // Hits and misses count once for the group, whereas the displayed-frame figures below count once
  // per clip.
  saturating_add(choice.exact ? record.cacheHits : record.cacheMisses, 1);
  uint64_t lookups = record.cacheHits;
  saturating_add(lookups, record.cacheMisses);
  record.cacheHitRate = lookups ? static_cast<double>(record.cacheHits) / static_cast<double>(lookups) : 0.0;

  const int64_t requested = choice.requestedFrameIndex;
  for (const NativeClip* clip : clips) {
    record.requestedFrameIndex = requested;
    if (!choice.displayedFrameIndex) {
      // The clip's last shown index is left as it was, so the next real frame is compared with the
      // one before the placeholder.
      record.displayedFrameLag = 0;
      saturating_add(record.fallbackFrames, 1);  // the placeholder
      continue;
    }
    const int64_t shown = *choice.displayedFrameIndex;
    auto& last_shown = record.last_displayed_frame_by_clip;
    auto found = last_shown.find(clip->id);
    // -1 stands for a clip with no frame shown yet; it matches no real index, so the first frame
    // is neither a repeat nor a jump.
    const int64_t previous = found == last_shown.end() ? -1 : found->second;
    record.displayedFrameLag = saturating_sub(requested, shown);
    if (shown == previous) saturating_add(record.repeatedDisplayedFrames, 1);
    if (previous >= 0 && shown < previous) {
      const int64_t jump = saturating_sub(previous, shown);
      // A long step back that the request took too is a seek, not a glitch.
      if (jump < 3 || requested > saturating_sub(previous, 2)) {
        saturating_add(record.backwardDisplayedFrameJumps, 1);
        record.maxBackwardDisplayedFrameJump = std::max(record.maxBackwardDisplayedFrameJump, jump);
        record.lastBackwardDisplayedFrameFrom = previous;
        record.lastBackwardDisplayedFrameTo = shown;
        record.lastBackwardDisplayedFrameTimeMs = record.currentTimeMs;
      }
    }
    record.displayedFrameIndex = shown;
    last_shown[clip->id] = shown;
    if (choice.fallback) saturating_add(record.fallbackFrames, 1);
  }

  record.decoderBackend = decoder.decoderBackend;
  record.decoderQueueDepth = decoder.queueDepth;
  record.workerDecodedFrames = decoder.workerDecodedFrames;
  record.decoderRequestedFrameIndex = decoder.requestedFrameIndex;
  record.decoderNearestReadyFrameIndex = decoder.latestDecodedFrameIndex;
  record.decoderWindowStartMs = decoder.windowStartSeconds * 1000.0;
  record.decoderWindowEndMs = decoder.windowEndSeconds * 1000.0;
  record.workerDecodeFps = decoder.workerDecodeFps;
  record.ringDroppedFrames = decoder.ringDroppedFrames;
  record.decoderSeekCount = decoder.decoderSeekCount;
}

void append_cache_ranges(std::vector<NativeCacheRange>& ranges, const std::vector<const NativeClip*>& clips,
                         const std::vector<std::pair<int64_t, int64_t>>& ready, double lt, double horizon) {
  for (const NativeClip* clip : clips) {
    for (const auto& [lo, hi] : ready) push_span(ranges, *clip, lo, hi, "ready");
    const double rate = std::max(clip->fps, 1.0);
    const int64_t first = saturating_round_to_i64(std::floor(lt * rate));
    // The window's end is exclusive, hence the 1 taken off. With lt 1.0, horizon 0.5 and 25 fps,
    // the window is frames 25 to 37.
    const int64_t last = saturating_sub_i64(saturating_round_to_i64(std::ceil((lt + horizon) * rate)), 1);
    for (const auto& [lo, hi] : minus_runs(first, last, ready)) push_span(ranges, *clip, lo, hi, "prefetching");
  }
}

void note_render_phase(NativeDiagnosticsSnapshot& record, const RenderPhase& phase) {
  record.hwTransferTimeMs = phase.hw_transfer_ms;
  record.colorConvertTimeMs = phase.color_convert_ms;
  record.frameCopyTimeMs = phase.frame_copy_ms;
  record.uploadTimeMs = milliseconds(phase.timings.upload);
  record.renderTimeMs = milliseconds(phase.timings.render);
  record.gpuSubmitTimeMs = milliseconds(phase.timings.submit);
  record.presentTimeMs = milliseconds(phase.timings.present);
  raise_max(record.maxUploadTimeMs, record.uploadTimeMs);
  raise_max(record.maxRenderTimeMs, record.renderTimeMs);
  raise_max(record.maxGpuSubmitTimeMs, record.gpuSubmitTimeMs);
  raise_max(record.maxPresentTimeMs, record.presentTimeMs);
  // Counts once per completed tick, however many renderers drew in it.
  saturating_add(record.renderedFrames, 1);
  record.activeTextureMemoryBytes = phase.texture_memory_bytes;
}

}  // namespace qiro
