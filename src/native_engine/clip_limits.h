#pragma once
// What a clip may ask of the engine. A project file can give any size; a
// clip whose picture the device cannot hold, or whose one frame would not fit
// in the decoder cache budget, is not played (the rest of the show is).
#include <cstdint>
#include <optional>
#include <string>

#include "records/native_timeline_state.h"

namespace qiro {

// Why the clip is not played, or none when it may be.
std::optional<std::string> clip_size_refusal(const NativeClip& clip, uint32_t max_texture_dimension,
                                             uint64_t memory_budget);

}  // namespace qiro
