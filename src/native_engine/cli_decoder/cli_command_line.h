#pragma once
// The ffmpeg command line of the child-process decoder.
#include <string>
#include <vector>

#include "records/native_timeline_state.h"

namespace qiro {

struct CliCommand {
  std::string program;
  std::string path;
  uint32_t width = 0;
  uint32_t height = 0;
  bool has_alpha = false;
  bool force_libvpx_vp9 = false;  // alpha WebM holding VP9
  uint64_t thread_divisor = 1;
};

// A leading "\\?\" removed.
std::string strip_verbatim_prefix(const std::string& path);

// Available parallelism (4 when unknown) divided by `divisor`, within 1..4.
uint64_t decoder_thread_count(uint64_t divisor);

// Starts at `seek_seconds`, written with four decimals; every frame comes out
// at exactly width x height, unrotated.
std::vector<std::string> cli_decoder_arguments(const CliCommand& command, double seek_seconds);

}  // namespace qiro
