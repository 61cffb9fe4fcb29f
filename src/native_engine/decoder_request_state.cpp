/*
 * Decides on the tick's side which requests reach a decoder and which frame is handed out, keeping
 * its memory in the DecoderRequestState that the caller passes in. advance_playback_generation has
 * to run before should_publish_request, which needs the play state it answers. The frame that
 * apply_hold_rule records as last shown goes into the next frame window. The polling wait uses
 * none of this state and works only through its two callbacks.
 */
#include "native_engine/decoder_request_state.h"

#include <string>
#include <thread>

namespace qiro {

LastPlayState advance_playback_generation(DecoderRequestState& state, bool playing) {
  const LastPlayState previous = state.last_playing;
  if (playing && previous == LastPlayState::Paused) ++state.playback_generation;
  state.last_playing = playing ? LastPlayState::Playing : LastPlayState::Paused;
  return previous;
}

bool should_publish_request(DecoderRequestState& state, int64_t index, bool playing, LastPlayState previous) {
  const bool same_index = state.last_requested_index && *state.last_requested_index == index;
  // Paused on frame 10, another paused request for 10 is dropped, but a playing one goes out
  // because the generation has just grown.
  if (same_index && (!playing || previous != LastPlayState::Paused)) return false;
  state.last_requested_index = index;
  return true;
}

FrameWindow decoder_frame_window(const DecoderRequestState& state, int64_t index, int64_t anchor, double fps,
                                 uint64_t frame_bytes, double t, double end, bool playing, uint64_t active_clip_count,
                                 uint64_t budget_bytes) {
  FrameWindowRequest request;
  request.frame_bytes = frame_bytes;
  request.active_clip_count = active_clip_count;
  request.budget_bytes = budget_bytes;
  request.index = index;
  request.t = t;
  request.end = end;
  request.fps = fps;
  request.playing = playing;
  request.anchor = anchor;
  if (state.last_shown) request.last_shown_index = state.last_shown->index;
  return compute_frame_window(request);
}

HeldChoice apply_hold_rule(DecoderRequestState& state, int64_t found_index, const DecodedFrame& found_frame,
                           double found_time, int64_t requested_index) {
  // With 12 shown and 15 requested, a found 11 gives 12 again and leaves last_shown alone. With 9
  // requested the step back is wanted, so a found 8 is shown and recorded.
  if (state.last_shown && found_index < state.last_shown->index && state.last_shown->index <= requested_index) {
    return HeldChoice{state.last_shown->index, state.last_shown->frame, true, false};
  }
  const bool changed = !state.last_shown || state.last_shown->index != found_index;
  state.last_shown = ShownFrame{found_index, found_frame, found_time};
  return HeldChoice{found_index, found_frame, false, changed};
}

std::string decoder_stopped_reason(bool stream_ended, std::optional<int64_t> newest_index) {
  const std::string after = newest_index ? " after frame " + std::to_string(*newest_index) : " without a frame";
  return (stream_ended ? "the video ended" : "the decoder stopped") + after;
}

Result<FrameChoice> wait_for_exact_frame_by_polling(const std::function<Result<FrameChoice>()>& frame_at,
                                                    const std::function<DecoderProgress()>& progress,
                                                    std::chrono::milliseconds stall_limit) {
  // Empty at first, so the first pass always counts as progress and starts the stall clock.
  std::optional<uint64_t> steps;
  auto moved = std::chrono::steady_clock::now();
  for (;;) {
    // Read first: what it says of the decoder holds for the frame seen next.
    const DecoderProgress decoder = progress();
    auto choice = frame_at();
    if (!choice) return choice;
    if (choice->displayedFrameIndex && !choice->fallback && *choice->displayedFrameIndex == choice->requestedFrameIndex) {
      return choice;
    }
    const std::optional<int64_t> last = decoder.last_frame_at_end;
    // With 99 as the stream's last frame, a request for 100 that shows 99 is answered as exact;
    // while 98 is shown, the wait goes on to the checks below.
    if (choice->displayedFrameIndex && last && choice->requestedFrameIndex > *last &&
        *choice->displayedFrameIndex == *last) {
      choice->exact = true;
      choice->fallback = false;
      return choice;
    }
    auto not_ready = [&](const std::string& reason) {
      const std::string displayed =
          choice->displayedFrameIndex ? "Some(" + std::to_string(*choice->displayedFrameIndex) + ")" : "None";
      return make_error("native bake frame " + std::to_string(choice->requestedFrameIndex) +
                        " is not ready (displayed " + displayed + "): " + reason);
    };
    // Looked at only after the frame, so a decoder that stopped once it had delivered the wanted
    // frame still succeeds.
    if (decoder.stopped) return not_ready(*decoder.stopped);
    const auto now = std::chrono::steady_clock::now();
    if (steps != decoder.steps) {
      steps = decoder.steps;
      moved = now;
    } else if (now - moved >= stall_limit) {
      const auto ms = stall_limit.count();
      // A limit of 60000 reads "60 s", one of 1500 reads "1500 ms".
      return not_ready("the decoder made no progress for " +
                       (ms % 1000 == 0 ? std::to_string(ms / 1000) + " s" : std::to_string(ms) + " ms"));
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
}

}  // namespace qiro
