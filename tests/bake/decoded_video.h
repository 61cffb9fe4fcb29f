#pragma once
// Reads a baked video back with the real ffmpeg: the mean grey level of
// every frame.
#include <filesystem>
#include <string>
#include <vector>

#include "platform/system/process.h"

namespace qiro::bake::testing {

inline std::vector<double> decoded_grey_levels(const std::filesystem::path& video, size_t width, size_t height) {
  auto run = process::run_capturing(
      {"ffmpeg", "-v", "error", "-i", video.string(), "-f", "rawvideo", "-pix_fmt", "gray", "pipe:1"});
  std::vector<double> levels;
  if (!run || !run->status.success()) return levels;
  const size_t frame_size = width * height;
  for (size_t start = 0; start + frame_size <= run->stdout_bytes.size(); start += frame_size) {
    double sum = 0;
    for (size_t i = 0; i < frame_size; ++i) sum += static_cast<unsigned char>(run->stdout_bytes[start + i]);
    levels.push_back(sum / static_cast<double>(frame_size));
  }
  return levels;
}

}  // namespace qiro::bake::testing
