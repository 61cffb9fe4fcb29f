#pragma once
// The bake's wait for the exact frame: poll every 2 ms, give up after 10 s.
#include <chrono>
#include <functional>
#include <optional>

#include "native_engine/decoder_backend.h"

namespace qiro {

inline constexpr std::chrono::seconds kExactFrameTimeLimit{10};

// `last_frame_at_end` answers the stream's last frame index once the decoder
// has every frame of the stream, else nothing: past that frame (the last
// half-frame of a clip asks for one more), the last frame is the exact one.
Result<FrameChoice> wait_for_exact_frame_by_polling(const std::function<Result<FrameChoice>()>& frame_at,
                                                    const std::function<std::optional<int64_t>()>& last_frame_at_end,
                                                    std::chrono::milliseconds limit = kExactFrameTimeLimit);

}  // namespace qiro
