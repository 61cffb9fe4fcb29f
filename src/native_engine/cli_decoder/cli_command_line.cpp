/*
 * Builds the arguments with which ffmpeg decodes a clip from a given time and writes raw YUV
 * frames to standard output. cli_decoder_arguments assembles the list and takes the video filter
 * from cli_colour_filter. Options before -i govern how the input is read and those after it the
 * output, so their order matters.
 */
#include "native_engine/cli_decoder/cli_command_line.h"

#include <algorithm>
#include <cstdio>
#include <thread>

namespace qiro {

std::string strip_verbatim_prefix(const std::string& path) {
  static const std::string kPrefix = "\\\\?\\";
  return path.rfind(kPrefix, 0) == 0 ? path.substr(kPrefix.size()) : path;
}

uint64_t decoder_thread_count(uint64_t divisor) {
  const uint64_t parallelism = std::thread::hardware_concurrency() ? std::thread::hardware_concurrency() : 4;
  // With 16 hardware threads, a divisor of 3 gives 5, cut to 4; with 4 threads, a divisor of 8
  // gives 0, raised to 1. A divisor of 0 counts as 1.
  return std::clamp<uint64_t>(parallelism / std::max<uint64_t>(divisor, 1), 1, 4);
}

std::string cli_colour_filter(const CliCommand& command) {
  const ColourDescription target = compositor_colour();
  const std::string scale = "scale=" + std::to_string(command.width) + ":" + std::to_string(command.height) + ":";
  const std::string format = command.has_alpha ? ",format=yuva420p" : ",format=yuv420p";
  const ColourDescription& source = command.colour;
  if (source.rgb) return scale + scale_writing(target) + format;
  if (source.matrix == target.matrix) return scale + scale_reading(source) + ":" + scale_writing(target) + format;
  // The format between the two scale steps forces real RGB pictures, so the second step applies
  // only the target's matrix. gbrap carries the alpha plane through.
  return scale + scale_reading(source) + (command.has_alpha ? ",format=gbrap" : ",format=gbrp") + ",scale=" +
         scale_writing(target) + format;
}

std::vector<std::string> cli_decoder_arguments(const CliCommand& command, double seek_seconds) {
  char seek[64];
  std::snprintf(seek, sizeof seek, "%.4f", seek_seconds);
  std::vector<std::string> args = {"-y"};
  if (command.has_alpha) {
    args.insert(args.end(), {"-threads", std::to_string(decoder_thread_count(command.thread_divisor))});
  }
  // Placed before -i, so ffmpeg seeks in the input instead of decoding and discarding everything
  // up to that time.
  args.insert(args.end(), {"-ss", seek});
  if (command.force_libvpx_vp9) args.insert(args.end(), {"-c:v", "libvpx-vp9"});
  // Rotation metadata would change the picture size the frames are cut at.
  args.insert(args.end(), {"-noautorotate", "-i", strip_verbatim_prefix(command.path)});
  args.insert(args.end(), {"-an", "-vf", cli_colour_filter(command), "-f", "rawvideo", "-pix_fmt", command.has_alpha ? "yuva420p" : "yuv420p", "-s",
                           std::to_string(command.width) + "x" + std::to_string(command.height), "-"});
  return args;
}

}  // namespace qiro
