#pragma once
// One running streaming encoder: an ffmpeg reading raw RGBA frames on its
// standard input, with its standard error collected and its progress read on
// threads of their own. Shared between the process table and the commands
// that use it; whoever lets go last kills (if still running) and reaps ffmpeg
// and joins both threads.
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>

#include "lib/bake/stderr_drain.h"
#include "platform/system/poisoned_lock.h"
#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro {

using SharedChild = std::shared_ptr<PoisonedLock<process::Child>>;

class OutputBakeEncoder {
 public:
  // Takes the child's three pipes. Fails (the child then killed and reaped)
  // when a reader thread cannot be started: "failed to start ffmpeg reader: {}".
  static Result<std::shared_ptr<OutputBakeEncoder>> start(process::Child child, std::filesystem::path output_path,
                                                          uint64_t frame_bytes,
                                                          std::function<void(int64_t out_time_ms)> report_progress);
  ~OutputBakeEncoder();
  OutputBakeEncoder(const OutputBakeEncoder&) = delete;
  OutputBakeEncoder& operator=(const OutputBakeEncoder&) = delete;

  const SharedChild child;
  const std::filesystem::path output_path;
  // width x height x 4: the exact size of one frame.
  const uint64_t frame_bytes;
  // Empty once finishing has closed it.
  PoisonedLock<std::optional<process::PipeWriter>> stdin;
  // Taken by finishing, which waits for the whole log.
  PoisonedLock<std::unique_ptr<bake::StderrDrain>> stderr_drain;

 private:
  OutputBakeEncoder(process::Child child, std::filesystem::path output_path, uint64_t frame_bytes);
  std::jthread progress_reader_;
};

inline constexpr std::string_view kFrameWriteFailurePrefix = "failed to write output bake frame: ";

// "failed to write output bake frame: {system text}".
Error output_bake_frame_write_error(const std::string& system_text);

// Writes one frame to the encoder's standard input under its lock. Failures:
// the poisoned-lock text, "output bake encoder stdin is closed", and
// `write_failure_prefix` followed by the system's text.
Result<void> write_encoder_frame(OutputBakeEncoder& encoder, std::span<const uint8_t> frame,
                                 std::string_view write_failure_prefix = kFrameWriteFailurePrefix);

}  // namespace qiro
