#pragma once
// The ffmpeg command lines of the two bake roads.
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/result.h"

namespace qiro::bake {

// The frame rate in plain decimal: shortest round-trip digits, no fraction
// for whole numbers, never an exponent (30, 29.97, 0.5).
std::string rate_text(double fps);

// What a raw frame on the encoder's input holds: RGBA pixels, or the
// encoder's own planar 4:2:0 layout (Y, then U, then V) that the page can
// make itself and send in 3/8 of the bytes.
enum class RawFrameFormat { Rgba, Yuv420p };

// The raw frame format named by a command argument ("rgba", "yuv420p"), or
// "unsupported output bake pixel format: {name}".
Result<RawFrameFormat> raw_frame_format_named(std::string_view name);

// Bytes of one raw frame of width x height in that format.
uint64_t raw_frame_bytes(RawFrameFormat format, uint32_t width, uint32_t height);

// Raw frames of width x height at fps on standard input, progress on
// standard output, H.264 into output_path.
std::vector<std::string> streaming_encoder_arguments(uint32_t width, uint32_t height, double fps,
                                                     const std::string& output_path,
                                                     RawFrameFormat format = RawFrameFormat::Rgba);

// The numbered PNG files of input_pattern at fps, H.264 into output_path.
std::vector<std::string> frame_file_encoder_arguments(double fps, const std::string& input_pattern,
                                                      const std::string& output_path);

}  // namespace qiro::bake
