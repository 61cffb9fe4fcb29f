#pragma once
// The bake's wait for the exact frame: poll every 2 ms, give up after 10 s.
#include <chrono>
#include <functional>

#include "native_engine/decoder_backend.h"

namespace qiro {

inline constexpr std::chrono::seconds kExactFrameTimeLimit{10};

Result<FrameChoice> wait_for_exact_frame_by_polling(const std::function<Result<FrameChoice>()>& frame_at,
                                                    std::chrono::milliseconds limit = kExactFrameTimeLimit);

}  // namespace qiro
