#pragma once
// The second road to "output.mp4": PNG frame files in the folder's "frames"
// folder, encoded by one ffmpeg run afterwards.
#include <cstdint>
#include <string>

#include "bake/output_bake_processes.h"
#include "platform/system/oneshot.h"
#include "platform/system/result.h"
#include "platform/system/task_pool.h"
#include "platform/webview/host.h"

namespace qiro::bake {

// "frame-" + the index zero-padded to six digits + ".png", as ffmpeg's
// "frame-%06d.png" reads them.
std::string frame_file_name(uint32_t frame_index);

// Stores the PNG of a "data:image/png;base64," URL as the frame file of that
// index and answers its path.
Result<std::string> write_output_bake_frame(webview::Host& app, std::string directory, uint32_t frame_index,
                                            std::string png_data_url);

// Encodes the frame files on a blocking thread and answers the video's path
// once ffmpeg has finished; success removes "frames", failure (a cancel's
// kill included) removes the video and keeps the frames. The main thread
// stays free meanwhile, so a cancel reaches the running encode at once.
// A job that threw answers "output bake encoding worker failed: {}".
oneshot::Receiver<Result<std::string>> encode_output_bake(webview::Host& app, BlockingRunner& blocking,
                                                          std::string directory, double fps,
                                                          OutputBakeProcesses& processes);

}  // namespace qiro::bake
