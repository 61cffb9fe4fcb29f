#include "bake/output_bake_processes.h"

#include <system_error>

#include "platform/system/os_error.h"

namespace qiro {

OutputBakeEncoder::OutputBakeEncoder(process::Child child, std::filesystem::path output_path, uint64_t frame_bytes)
    : child(std::make_shared<PoisonedLock<process::Child>>(std::move(child))),
      output_path(std::move(output_path)),
      frame_bytes(frame_bytes) {}

Result<std::shared_ptr<OutputBakeEncoder>> OutputBakeEncoder::start(
    process::Child child, std::filesystem::path output_path, uint64_t frame_bytes,
    std::function<void(int64_t)> report_progress) {
  auto stdin_pipe = child.take_stdin();
  // A pipe that holds a whole frame lets ffmpeg encode one frame while the
  // next one goes in; where the system refuses, the pipe keeps its size.
  if (stdin_pipe) stdin_pipe->enlarge(frame_bytes);
  auto stdout_pipe = child.take_stdout();
  auto stderr_pipe = child.take_stderr();
  std::shared_ptr<OutputBakeEncoder> encoder(
      new OutputBakeEncoder(std::move(child), std::move(output_path), frame_bytes));
  if (stdin_pipe) {
    auto writer = bake::FrameWriter::start(std::move(*stdin_pipe));
    if (!writer) return make_error(writer.error());
    encoder->writer = std::move(*writer);
  }
  if (stderr_pipe) {
    auto drain = bake::StderrDrain::start(std::move(*stderr_pipe));
    if (!drain) return make_error("failed to start ffmpeg reader: " + drain.error());
    *encoder->stderr_drain.lock() = std::move(*drain);
  }
  if (stdout_pipe) {
    try {
      encoder->progress_reader_ = std::jthread(
          [stream = std::move(*stdout_pipe), report = std::move(report_progress)]() mutable {
            bake::read_progress(stream, report);
          });
    } catch (const std::system_error& error) {
      return make_error("failed to start ffmpeg reader: " + os_error_text(error.code()));
    }
  }
  return encoder;
}

OutputBakeEncoder::~OutputBakeEncoder() {
  // The writer and reader threads end when ffmpeg's pipes close, so ffmpeg
  // goes first. A poisoned child lock is no reason to leave it running.
  (void)(*child->lock()).kill();
  if (writer) writer->abandon();
  if (progress_reader_.joinable()) progress_reader_.join();
  if (auto& drain = *stderr_drain.lock()) (void)drain->finish();
}

Result<void> write_encoder_frame(OutputBakeEncoder& encoder, std::vector<uint8_t> frame,
                                 std::string_view write_failure_prefix) {
  if (!encoder.writer) return make_error("output bake encoder stdin is closed");
  return encoder.writer->queue(std::move(frame), write_failure_prefix);
}

}  // namespace qiro
