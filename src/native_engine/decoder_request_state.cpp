#include "native_engine/decoder_request_state.h"

namespace qiro {

LastPlayState advance_playback_generation(DecoderRequestState& state, bool playing) {
  const LastPlayState previous = state.last_playing;
  if (playing && previous == LastPlayState::Paused) ++state.playback_generation;
  state.last_playing = playing ? LastPlayState::Playing : LastPlayState::Paused;
  return previous;
}

bool should_publish_request(DecoderRequestState& state, int64_t index, bool playing, LastPlayState previous) {
  const bool same_index = state.last_requested_index && *state.last_requested_index == index;
  if (same_index && (!playing || previous != LastPlayState::Paused)) return false;
  state.last_requested_index = index;
  return true;
}

HeldChoice apply_hold_rule(DecoderRequestState& state, int64_t found_index, const DecodedFrame& found_frame,
                           double found_time, int64_t requested_index) {
  if (state.last_shown && found_index < state.last_shown->index && state.last_shown->index <= requested_index) {
    return HeldChoice{state.last_shown->index, state.last_shown->frame, true, false};
  }
  const bool changed = !state.last_shown || state.last_shown->index != found_index;
  state.last_shown = ShownFrame{found_index, found_frame, found_time};
  return HeldChoice{found_index, found_frame, false, changed};
}

}  // namespace qiro
