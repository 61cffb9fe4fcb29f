#include "bake/streaming_encoder.h"

#include <cmath>
#include <system_error>
#include <vector>

#include "bake/bake_folder.h"
#include "bake/ffmpeg_child.h"
#include "media_tools/locate_media_tool.h"
#include "media_tools/run_media_tool.h"

namespace qiro::bake {

namespace fs = std::filesystem;

namespace {

constexpr const char* kNotRunning = "output bake encoder is not running";
constexpr const char* kAlreadyRunning = "output bake encoder is already running for this directory";

void remove_ignoring_failure(const fs::path& path) {
  std::error_code ignored;
  fs::remove(path, ignored);
}

// What a start writes into the folder to learn that it can: ffmpeg opens
// the video only once the first frame has arrived, so a read-only folder or
// a full disk would otherwise show first as a broken pipe on a later frame.
constexpr size_t kWriteCheckBytes = 4096;  // a block

Result<void> check_folder_writable(const fs::path& folder) {
  const fs::path check = folder / ".write-check";
  auto written = write_whole_file(check, std::vector<uint8_t>(kWriteCheckBytes, 0));
  if (!written) return make_error("failed to write to output bake folder: " + written.error());
  remove_ignoring_failure(check);
  return {};
}

// The size and rate refusals, then the folder: its canonical path, once it
// has taken a write.
Result<fs::path> checked_bake_folder(webview::Host& app, std::string_view directory, uint32_t width, uint32_t height,
                                     double fps) {
  if (width == 0 || height == 0) return make_error("output bake size must be greater than zero");
  if (!std::isfinite(fps) || fps <= 0) return make_error("output bake fps must be greater than zero");
  auto folder = resolve_output_bake_path(app, directory);
  if (!folder) return make_error(folder.error());
  if (auto writable = check_folder_writable(*folder); !writable) return make_error(writable.error());
  return folder;
}

Result<void> kill_child(PoisonedLock<process::Child>& child) {
  auto held = child.lock();
  if (held.poisoned()) return make_error(kPoisonedLockError);
  if (auto killed = held->kill(); !killed) return make_error("failed to cancel output bake encoding: " + killed.error());
  return {};
}

}  // namespace

Result<std::string> spawn_output_bake_encoder(webview::Host& app, std::string_view directory, std::string output_id,
                                              uint32_t width, uint32_t height, double fps,
                                              OutputBakeProcesses& processes, RawFrameFormat format) {
  auto folder = checked_bake_folder(app, directory, width, height, fps);
  if (!folder) return make_error(folder.error());
  std::string key = path_display_text(*folder);

  // Claimed before any file is touched: a refused start leaves the running
  // bake's video alone.
  auto reservation =
      TableReservation<std::shared_ptr<OutputBakeEncoder>>::take(processes.encoders, key, kAlreadyRunning);
  if (!reservation) return make_error(reservation.error());

  const fs::path output = *folder / kOutputVideoName;
  remove_ignoring_failure(output);
  const std::string output_text = path_display_text(output);
  if (output_text != output.native()) return make_error("output bake path is not valid unicode");

  process::SpawnOptions options;
  options.argv = streaming_encoder_arguments(width, height, fps, output_text, format);
  options.argv.insert(options.argv.begin(), locate_media_tool("ffmpeg").string());
  options.pipe_stdin = true;
  options.stdout_mode = process::OutputMode::Pipe;
  options.stderr_mode = process::OutputMode::Pipe;
  auto child = process::Child::spawn(options);
  if (!child) return make_error("failed to run ffmpeg: " + child.error());

  const uint64_t frame_bytes = raw_frame_bytes(format, width, height);
  auto report = [&app, output_id = std::move(output_id), key](int64_t out_time_ms) {
    (void)app.emit(kOutputBakeProgressEvent,
                   nlohmann::json{{"outputId", output_id}, {"directory", key}, {"outTimeMs", out_time_ms}});
  };
  // No input pipe means ffmpeg never sees a frame; the encoder's drop kills it.
  auto encoder = OutputBakeEncoder::start(std::move(*child), output, frame_bytes, std::move(report));
  if (!encoder) return make_error(encoder.error());
  if (!(*encoder)->writer) return make_error("failed to open ffmpeg stdin");
  if (auto filled = reservation->fill(*encoder); !filled) return make_error(filled.error());
  return output_text;
}

Result<std::string> check_output_bake_encoder_start(webview::Host& app, std::string_view directory, uint32_t width,
                                                    uint32_t height, double fps, OutputBakeProcesses& processes) {
  auto folder = checked_bake_folder(app, directory, width, height, fps);
  if (!folder) return make_error(folder.error());
  std::string key = path_display_text(*folder);
  auto encoders = processes.encoders.lock();
  if (encoders.poisoned()) return make_error(kPoisonedLockError);
  if (encoders->contains(key)) return make_error(kAlreadyRunning);
  return key;
}

Result<std::shared_ptr<OutputBakeEncoder>> running_encoder(OutputBakeProcesses& processes, const std::string& key) {
  auto encoders = processes.encoders.lock();
  if (encoders.poisoned()) return make_error(kPoisonedLockError);
  auto found = encoders->find(key);
  if (found == encoders->end() || !found->second) return make_error(kNotRunning);
  return found->second;
}

Result<std::string> finish_output_bake_encoding(webview::Host& app, std::string_view directory,
                                                OutputBakeProcesses& processes) {
  auto folder = resolve_output_bake_path(app, directory);
  if (!folder) return make_error(folder.error());
  const std::string key = path_display_text(*folder);
  auto encoder = running_encoder(processes, key);
  if (!encoder) return make_error(encoder.error());
  // The queued frames go in, then end of input: ffmpeg finishes the file.
  const Result<void> written = (*encoder)->writer->close();
  auto status = wait_for_child_exit(*(*encoder)->child);
  if (!status) return make_error(status.error());
  {
    auto encoders = processes.encoders.lock();
    if (encoders.poisoned()) return make_error(kPoisonedLockError);
    auto found = encoders->find(key);
    if (found != encoders->end() && found->second == *encoder) encoders->erase(found);
  }
  std::string log;
  if (auto drain = std::move(*(*encoder)->stderr_drain.lock())) log = drain->finish();
  if (status->success() && written) return path_display_text((*encoder)->output_path);
  remove_ignoring_failure((*encoder)->output_path);
  // ffmpeg's own reason comes first; a video it closed without every frame
  // is no success either.
  if (!status->success()) return make_error(media_tool_failure_text("ffmpeg", log, *status));
  return make_error(written.error());
}

Result<bool> cancel_output_bake_process(webview::Host& app, std::string_view directory,
                                        OutputBakeProcesses& processes) {
  auto folder = resolve_output_bake_path(app, directory);
  if (!folder) return make_error(folder.error());
  const std::string key = path_display_text(*folder);

  std::shared_ptr<OutputBakeEncoder> removed;
  {
    auto encoders = processes.encoders.lock();
    if (encoders.poisoned()) return make_error(kPoisonedLockError);
    auto found = encoders->find(key);
    // A reservation belongs to the start that made it.
    if (found != encoders->end() && found->second) {
      removed = std::move(found->second);
      encoders->erase(found);
    }
  }
  if (removed) {
    if (auto killed = kill_child(*removed->child); !killed) return make_error(killed.error());
    if (removed->writer) removed->writer->abandon();  // a write in progress ends with ffmpeg
    // No partial video stays behind; ffmpeg has stopped writing once it is gone.
    (void)wait_for_child_exit(*removed->child);
    remove_ignoring_failure(removed->output_path);
    return true;
  }

  SharedChild frame_encode;
  {
    auto encodes = processes.frame_encodes.lock();
    if (encodes.poisoned()) return make_error(kPoisonedLockError);
    auto found = encodes->find(key);
    if (found == encodes->end() || !found->second) return false;
    frame_encode = found->second;  // the encode removes its own entry when its wait ends
  }
  if (auto killed = kill_child(*frame_encode); !killed) return make_error(killed.error());
  return true;
}

}  // namespace qiro::bake
