#pragma once
// The ffmpeg command line of the child-process decoder.
#include <string>
#include <vector>

#include "media_tools/colour_description.h"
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
  ColourDescription colour;  // the source's, by the colour rule
};

// A leading "\\?\" removed.
std::string strip_verbatim_prefix(const std::string& path);

// Available parallelism (4 when unknown) divided by `divisor`, within 1..4.
uint64_t decoder_thread_count(uint64_t divisor);

// The filter that turns the source's pictures into width x height frames in
// the compositor's BT.709 limited range: one scaler pass for RGB and for
// BT.709 sources, through RGB for other matrices (the scaler does not change
// the matrix between two Y'CbCr layouts exactly).
std::string cli_colour_filter(const CliCommand& command);

// Starts at `seek_seconds`, written with four decimals; every frame comes out
// at exactly width x height, unrotated, in the compositor's colours.
std::vector<std::string> cli_decoder_arguments(const CliCommand& command, double seek_seconds);

}  // namespace qiro
