#pragma once
// Installing a timeline state in the engine: its text frames, its clock, and
// one more timeline update in the diagnostics. Engine lock held.
#include "native_engine/native_engine.h"

namespace qiro {

// Throws when the diagnostics lock is poisoned, after the state is in place.
void apply_native_timeline(NativeEngine& engine, NativeTimelineState state,
                           EngineClock::time_point now = EngineClock::now());

}  // namespace qiro
