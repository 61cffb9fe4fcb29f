#pragma once
// The ffmpeg command lines of the two bake roads.
#include <cstdint>
#include <string>
#include <vector>

namespace qiro::bake {

// The frame rate in plain decimal: shortest round-trip digits, no fraction
// for whole numbers, never an exponent (30, 29.97, 0.5).
std::string rate_text(double fps);

// Raw RGBA frames of width x height at fps on standard input, progress on
// standard output, H.264 into output_path.
std::vector<std::string> streaming_encoder_arguments(uint32_t width, uint32_t height, double fps,
                                                     const std::string& output_path);

// The numbered PNG files of input_pattern at fps, H.264 into output_path.
std::vector<std::string> frame_file_encoder_arguments(double fps, const std::string& input_pattern,
                                                      const std::string& output_path);

}  // namespace qiro::bake
