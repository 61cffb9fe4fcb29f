#pragma once
#include <filesystem>
#include <memory>

#include "media_tools/colour_description.h"
#include "native_engine/cli_decoder/cli_shared.h"
#include "records/native_timeline_state.h"

namespace qiro {

struct CliReaderConfig {
  std::filesystem::path ffmpeg;
  std::string path;
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;
  NativeAlphaMode alpha_mode = NativeAlphaMode::None;
  bool force_libvpx_vp9 = false;
  ColourDescription colour;  // the source's, by the colour rule
};

// The reader thread: starts ffmpeg at the requested time, cuts its output
// into frames and stores them, restarting the child when a request cannot
// be reached by reading on. Returns once stop is set.
void run_cli_decoder(std::shared_ptr<CliShared> shared, std::shared_ptr<ChildSlot> slot, CliReaderConfig config);

}  // namespace qiro
