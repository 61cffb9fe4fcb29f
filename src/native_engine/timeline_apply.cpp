/*
 * Replaces the engine's timeline with a new state and restarts the clock from that state's time.
 * Static frames are rebuilt first, while the state is still whole, and the state is moved into the
 * engine only after its clock values have been read. The diagnostics counter comes last.
 */
#include "native_engine/timeline_apply.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

#include "platform/system/base64_decode.h"

namespace qiro {
namespace {

// A null frame never matches, so it is replaced.
bool same_bytes(const DecodedFrame& frame, const std::vector<uint8_t>& bytes) {
  return frame && frame->size() == bytes.size() && std::equal(bytes.begin(), bytes.end(), frame->data());
}

// A frame that does not decode or does not fit its clip's size is left out.
void rebuild_static_frames(NativeEngine& engine, const NativeTimelineState& state) {
  std::map<std::string, StaticFrame> previous;
  // Starting from an empty map drops the frames of clips that the new state no longer has.
  previous.swap(engine.static_frames);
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
      // Copied rather than moved, so a later clip with the same id can still match it; the last
      // such clip wins.
      engine.static_frames.insert_or_assign(clip.id, kept->second);
      continue;
    }
    auto frame = FrameBytes::allocate(bytes->size());
    // An empty vector may hand out a null pointer, which memcpy must not be given even for zero
    // bytes.
    if (!bytes->empty()) std::memcpy(frame->data(), bytes->data(), bytes->size());
    engine.static_frames.insert_or_assign(clip.id, StaticFrame{std::move(frame), true});
  }
}

}  // namespace

void apply_native_timeline(NativeEngine& engine, NativeTimelineState state, EngineClock::time_point now) {
  rebuild_static_frames(engine, state);
  engine.clock_base = state.currentTime;
  if (state.isPlaying) {
    engine.clock_start = now;
    engine.warm_up_start = now;
  } else {
    // A paused timeline has no start point, only the base time set above.
    engine.clock_start.reset();
    engine.warm_up_start.reset();
  }
  engine.timeline = std::move(state);
  engine.last_tick = now;

  auto diagnostics = engine.diagnostics->lock();
  if (diagnostics.poisoned()) throw std::runtime_error("native diagnostics lock is poisoned");
  saturating_add(diagnostics->timelineUpdates, 1);
}

}  // namespace qiro
