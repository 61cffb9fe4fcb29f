#pragma once
// ffmpeg encoding a clip file directly with the streaming encoder's own
// settings: the yardstick the bake benches measure a bake against.
#include <string>
#include <vector>

#include "bake/ffmpeg_child.h"

namespace bake_bench {

inline std::vector<std::string> direct_encode_command(const std::string& clip, const std::string& output,
                                                      uint32_t width, uint32_t height, double fps) {
  const auto args = qiro::bake::streaming_encoder_arguments(width, height, fps, output);
  std::vector<std::string> command = {"ffmpeg", "-y", "-i", clip};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "-f" || arg == "-s" || arg == "-r" || arg == "-i" || arg == "-progress") {
      ++i;  // the raw input's description and the progress pipe
    } else if (arg == "-pix_fmt" && i + 1 < args.size() && args[i + 1] == "rgba") {
      ++i;
    } else if (arg != "-y") {
      command.push_back(arg);
    }
  }
  return command;
}

}  // namespace bake_bench
