/*
 * Builds the argument lists for two ffmpeg runs, one fed raw frames through a pipe and one fed
 * numbered image files, and works out how large a raw frame is. The frame size and the -pix_fmt
 * before -i must describe the same layout, since raw video has no header from which ffmpeg could
 * tell.
 */
#include "lib/bake/encoder_arguments.h"

#include <charconv>

namespace qiro::bake {

std::string rate_text(double fps) {
  char buffer[400];  // fixed notation of the largest double fits
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, fps, std::chars_format::fixed);
  if (error != std::errc()) return std::to_string(fps);
  return std::string(buffer, end);
}

Result<RawFrameFormat> raw_frame_format_named(std::string_view name) {
  if (name == "rgba") return RawFrameFormat::Rgba;
  if (name == "yuv420p") return RawFrameFormat::Yuv420p;
  return make_error("unsupported output bake pixel format: " + std::string(name));
}

// Each of the two chroma planes is halved in both directions, rounded up for odd sizes: 5 x 3
// gives 15 + 2 * 3 * 2 = 27 bytes, against 60 as RGBA.
uint64_t raw_frame_bytes(RawFrameFormat format, uint32_t width, uint32_t height) {
  // Widening before the multiplication keeps the product from wrapping at 32 bits.
  const uint64_t pixels = uint64_t{width} * height;
  if (format == RawFrameFormat::Rgba) return pixels * 4;
  return pixels + 2 * ((uint64_t{width} + 1) / 2) * ((uint64_t{height} + 1) / 2);
}

std::vector<std::string> streaming_encoder_arguments(uint32_t width, uint32_t height, double fps,
                                                     const std::string& output_path, RawFrameFormat format) {
  const char* input_format = format == RawFrameFormat::Rgba ? "rgba" : "yuv420p";
  // Order matters to ffmpeg: options before -i describe the input, those after it the output,
  // hence the two -pix_fmt entries.
  return {"-y",       "-f",       "rawvideo", "-pix_fmt", input_format, "-s",
          std::to_string(width) + "x" + std::to_string(height),       "-r",
          rate_text(fps),       "-i",       "pipe:0",    "-progress", "pipe:1",
          "-nostats", "-an",      "-c:v",     "libx264",  "-preset",   "ultrafast",
          "-crf",     "18",       "-pix_fmt", "yuv420p",  "-movflags", "+faststart",
          output_path};
}

std::vector<std::string> frame_file_encoder_arguments(double fps, const std::string& input_pattern,
                                                      const std::string& output_path) {
  // -g 48 puts at most 48 frames between keyframes, which is 2 seconds at 24 fps.
  return {"-y",      "-framerate", rate_text(fps), "-i",         input_pattern, "-an",
          "-c:v",    "libx264",    "-preset",      "veryfast",   "-crf",        "20",
          "-g",      "48",         "-keyint_min",  "48",         "-bf",         "2",
          "-pix_fmt", "yuv420p",   "-movflags",    "+faststart", output_path};
}

}  // namespace qiro::bake
