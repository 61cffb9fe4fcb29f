#pragma once
// The request bookkeeping each decoder keeps on the tick's side: what was
// asked last, the playback generation, and the last frame handed out.
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "native_engine/decoded_frame/decoded_frame.h"
#include "native_engine/decoder_backend.h"
#include "native_engine/frame_ring.h"

namespace qiro {

enum class LastPlayState { None, Paused, Playing };

struct ShownFrame {
  int64_t index = 0;
  DecodedFrame frame;
  double time = 0.0;
};

struct DecoderRequestState {
  std::optional<int64_t> last_requested_index;
  double last_request_time = -1.0;
  LastPlayState last_playing = LastPlayState::None;
  uint64_t playback_generation = 0;
  std::optional<ShownFrame> last_shown;
};

// A playing request after a paused one starts a new generation. Answers the
// play state before this call.
LastPlayState advance_playback_generation(DecoderRequestState& state, bool playing);

// Nothing new is published for the index asked last, except when playback
// resumes after a pause. `previous` is what advance_playback_generation
// answered. Records the index when the request is to be published.
bool should_publish_request(DecoderRequestState& state, int64_t index, bool playing, LastPlayState previous);

// The frames a decoder keeps for the tick's request at `t` (the back end's
// frame `index`); `anchor` as FrameWindowRequest says.
FrameWindow decoder_frame_window(const DecoderRequestState& state, int64_t index, int64_t anchor, double fps,
                                 uint64_t frame_bytes, double t, double end, bool playing, uint64_t active_clip_count,
                                 uint64_t budget_bytes);

struct HeldChoice {
  int64_t index = 0;
  DecodedFrame frame;
  bool held = false;     // the last shown frame again
  bool changed = false;  // differs from the frame handed out before
};

// Frames never step back while the requested index moves forward past
// missing frames: a found frame below the last shown one, which itself is
// not above the request, gives the last shown frame again.
HeldChoice apply_hold_rule(DecoderRequestState& state, int64_t found_index, const DecodedFrame& found_frame,
                           double found_time, int64_t requested_index);

// What the bake's wait for an exact frame learns from a decoder besides the
// frame itself, read just before each look at the frame.
struct DecoderProgress {
  // Grows with every packet, frame, seek or start the decoder makes.
  uint64_t steps = 0;
  // Set once no further frame will come for the decoder's request: it has
  // done what it was asked, or cannot go on. Says why.
  std::optional<std::string> stopped;
  // The stream's last frame index once the decoder holds every frame up to
  // the end of the stream.
  std::optional<int64_t> last_frame_at_end;
};

// Why a decoder that did all it was asked has no further frame.
std::string decoder_stopped_reason(bool stream_ended, std::optional<int64_t> newest_index);

// The wait gives up on a decoder that has shown no progress for this long.
inline constexpr std::chrono::seconds kExactFrameStallLimit{60};

// The bake's wait for the exact frame, polling every 2 ms. It waits as long
// as the decoder makes progress, and ends with the decoder's error, with the
// reason it stopped, or after `stall_limit` without progress. Past the
// stream's last frame (the last half-frame of a clip asks for one more) the
// last frame is the exact one.
Result<FrameChoice> wait_for_exact_frame_by_polling(const std::function<Result<FrameChoice>()>& frame_at,
                                                    const std::function<DecoderProgress()>& progress,
                                                    std::chrono::milliseconds stall_limit = kExactFrameStallLimit);

}  // namespace qiro
