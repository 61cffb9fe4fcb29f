#pragma once
// The engine's playback clock between timeline updates. Engine lock held.
#include <vector>

#include "native_engine/native_engine.h"

namespace qiro {

// The video clips a decoder serves (no text frame, no particles) with
// start <= t < start + duration, in timeline order.
std::vector<const NativeClip*> active_clips_at(const std::vector<NativeClip>& clips, double t);

// One tick's clock step; answers the tick's time. While playing, the clock
// holds as long as a video clip at the playhead waits for its decoder, but
// for no more than 0.4 s in a row.
double advance_playback_clock(NativeEngine& engine, EngineClock::time_point now);

// Moves the playhead back to `t` (an alpha decoder fell behind) and restarts
// the clock there.
void pull_clock_back(NativeEngine& engine, double t, EngineClock::time_point now);

}  // namespace qiro
