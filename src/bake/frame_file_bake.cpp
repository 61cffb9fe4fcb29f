/*
 * Saves a bake's frames as numbered PNG files and later turns them into one video with a single
 * ffmpeg run. Each frame arrives as a data URL, is decoded and lands in the bake folder's frames
 * subfolder. The encode claims the folder in the shared frame_encodes table, puts the running
 * child there so that a cancel can kill it, and takes the entry out once ffmpeg has exited.
 */
#include "bake/frame_file_bake.h"

#include <cmath>
#include <cstdio>
#include <system_error>

#include "bake/bake_folder.h"
#include "bake/ffmpeg_child.h"
#include "media_tools/locate_media_tool.h"
#include "media_tools/run_media_tool.h"
#include "platform/system/base64_decode.h"
#include "platform/system/os_error.h"

namespace qiro::bake {

namespace fs = std::filesystem;

namespace {

constexpr std::string_view kPngDataUrlPrefix = "data:image/png;base64,";
// Must agree with frame_file_name: index 42 is stored as frame-000042.png, which this pattern
// reads as number 42.
constexpr const char* kFramePattern = "frame-%06d.png";

// Takes the encode's entry out again once its wait is over.
void release_entry(OutputBakeProcesses& processes, const std::string& key, const SharedChild& child) {
  // Comparing the handle as well as the key spares an entry that another encode may have put
  // there. Poison is not checked, so the entry goes in that case too.
  auto encodes = processes.frame_encodes.lock();
  auto found = encodes->find(key);
  if (found != encodes->end() && found->second == child) encodes->erase(found);
}

Result<std::string> encode_frame_files(webview::Host& app, const std::string& directory, double fps,
                                       OutputBakeProcesses& processes) {
  // The isfinite test is needed because NaN <= 0 is false, so NaN would pass the comparison alone.
  if (!std::isfinite(fps) || fps <= 0) return make_error("output bake fps must be greater than zero");
  auto folder = resolve_output_bake_path(app, directory);
  if (!folder) return make_error(folder.error());
  const std::string key = path_display_text(*folder);
  const fs::path frames = *folder / kFramesFolder;
  const fs::path pattern = frames / kFramePattern;
  const fs::path output = *folder / kOutputVideoName;
  const std::string pattern_text = path_display_text(pattern);
  // ffmpeg gets the path as text, so text that differs from the native path would name other
  // files.
  if (pattern_text != pattern.native()) return make_error("output bake frame path is not valid unicode");
  const std::string output_text = path_display_text(output);
  if (output_text != output.native()) return make_error("output bake path is not valid unicode");

  // Claimed before ffmpeg starts: "-y" would truncate a running encode's video.
  auto reservation = TableReservation<SharedChild>::take(processes.frame_encodes, key,
                                                         "output bake encoding is already running for this directory");
  // From here to fill(), a return lets the reservation's destructor drop the empty entry, so a
  // failed start does not keep the folder claimed.
  if (!reservation) return make_error(reservation.error());

  process::SpawnOptions options;
  options.argv = frame_file_encoder_arguments(fps, pattern_text, output_text);
  options.argv.insert(options.argv.begin(), locate_media_tool("ffmpeg").string());
  options.stdout_mode = process::OutputMode::Null;
  options.stderr_mode = process::OutputMode::Pipe;
  auto spawned = process::Child::spawn(options);
  if (!spawned) return make_error("failed to run ffmpeg: " + spawned.error());
  auto stderr_pipe = spawned->take_stderr();
  auto child = std::make_shared<PoisonedLock<process::Child>>(std::move(*spawned));
  // Without "-nostats" ffmpeg writes statistics all along: drained as they come.
  auto drain = StderrDrain::start(std::move(*stderr_pipe));
  if (!drain) return make_error("failed to start ffmpeg reader: " + drain.error());
  // Until this point a cancel finds only an empty handle and answers false; from here on it can
  // kill the child.
  if (auto filled = reservation->fill(child); !filled) return make_error(filled.error());

  auto status = wait_for_child_exit(*child);
  if (!status) return make_error(status.error());  // the entry stays, for a cancel to find
  release_entry(processes, key, child);
  const std::string log = (*drain)->finish();
  if (status->success()) {
    // The video is done, so a failure to delete the frames is ignored instead of failing the bake.
    std::error_code ignored;
    fs::remove_all(frames, ignored);
    return output_text;
  }
  std::error_code ignored;
  fs::remove(output, ignored);
  return make_error(media_tool_failure_text("ffmpeg", log, *status));
}

}  // namespace

std::string frame_file_name(uint32_t frame_index) {
  char name[32];
  // Six digits is a minimum width: the largest index gives frame-4294967295.png, 20 characters
  // plus the terminator, which fits the buffer.
  std::snprintf(name, sizeof name, "frame-%06u.png", frame_index);
  return name;
}

Result<std::string> write_output_bake_frame(webview::Host& app, std::string directory, uint32_t frame_index,
                                            std::string png_data_url) {
  auto folder = resolve_output_bake_path(app, directory);
  if (!folder) return make_error(folder.error());
  const fs::path frames = *folder / kFramesFolder;
  std::error_code error;
  fs::create_directories(frames, error);
  if (error) return make_error(os_error_text(error));
  if (!std::string_view(png_data_url).starts_with(kPngDataUrlPrefix)) {
    return make_error("output bake frame must be a PNG data URL");
  }
  auto png = base64_decode(std::string_view(png_data_url).substr(kPngDataUrlPrefix.size()));
  if (!png) return make_error("failed to decode output bake frame: " + png.error());
  const fs::path frame = frames / frame_file_name(frame_index);
  if (auto written = write_whole_file(frame, *png); !written) return make_error(written.error());
  return path_display_text(frame);
}

oneshot::Receiver<Result<std::string>> encode_output_bake(webview::Host& app, BlockingRunner& blocking,
                                                          std::string directory, double fps,
                                                          OutputBakeProcesses& processes) {
  // app and processes are captured by reference and must outlive the job; directory is moved in
  // because the parameter ends with this call.
  return worker_answer(blocking.spawn([&app, &processes, directory = std::move(directory), fps] {
                         return encode_frame_files(app, directory, fps, processes);
                       }),
                       "output bake encoding worker failed: ");
}

}  // namespace qiro::bake
