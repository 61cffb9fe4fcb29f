#pragma once
// Tiny media made once per test run with the real ffmpeg, and ffprobe
// helpers to check what the tools wrote.
#include <filesystem>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

namespace media_test {

struct MediaFixtures {
  std::filesystem::path folder;
  std::filesystem::path h264;         // 160x120, 36 frames at 30 fps, yuv420p
  std::filesystem::path prores4444;   // 64x48 ProRes 4444 with alpha
  std::filesystem::path vp9_alpha;    // 64x48 VP9 WebM with alpha
  std::filesystem::path png_alpha;    // 32x32 RGBA still
  std::filesystem::path odd_size;     // 322x242 H.264
  std::filesystem::path wav;          // 0.5 s sine
};

// Made on first use; removed when the test program ends.
const MediaFixtures& media_fixtures();

// A line for a fake ffmpeg script: writes a real (tiny) video to its output,
// the last argument, since encodes without video count as failures.
std::string write_video_to_output();

// The ffmpeg arguments (without the program and the output) that make each
// fixture, by file name.
std::vector<std::pair<std::string, std::vector<std::string>>> fixture_recipes();

// ffprobe's JSON of every stream, and of the first video stream.
nlohmann::json probe_streams(const std::filesystem::path& file);
nlohmann::json first_video_stream(const std::filesystem::path& file);
// Indices of the key-frame packets of the first video stream.
std::vector<int> key_frame_indices(const std::filesystem::path& file);
// A VP9 file decoded with libvpx-vp9 has an alpha plane.
bool vp9_keeps_alpha(const std::filesystem::path& file);

}  // namespace media_test
