#pragma once
// ffmpeg's "-progress pipe:1" output turned into encoded-time reports.
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

#include "platform/system/process.h"

namespace qiro::bake {

inline constexpr const char* kOutputBakeProgressEvent = "output-bake-progress";

// The value of an "out_time_ms=" line (ffmpeg counts microseconds there),
// trimmed, as a signed 64-bit decimal; nothing for other lines and for
// values that do not parse ("N/A" before the first frame).
std::optional<int64_t> parse_progress_line(std::string_view line);

// Reads the stream line by line until it ends, fails, or carries a line that
// is not UTF-8, and reports every parsed value.
void read_progress(process::PipeReader& stream, const std::function<void(int64_t out_time_ms)>& report);

}  // namespace qiro::bake
