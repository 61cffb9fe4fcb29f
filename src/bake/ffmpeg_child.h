#pragma once
// A bake's ffmpeg: the command lines of the two bake roads, and what runs
// beside the child while it encodes (its standard error collected, its
// progress read, frames written to its input, its exit awaited).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/system/poisoned_lock.h"
#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro::bake {

// The frame rate in plain decimal: shortest round-trip digits, no fraction
// for whole numbers, never an exponent (30, 29.97, 0.5).
std::string rate_text(double fps);

// What a raw frame on the encoder's input holds: RGBA pixels, or the
// encoder's own planar 4:2:0 layout (Y, then U, then V) that the page can
// make itself and send in 3/8 of the bytes.
enum class RawFrameFormat { Rgba, Yuv420p };

// The raw frame format named by a command argument ("rgba", "yuv420p"), or
// "unsupported output bake pixel format: {name}".
Result<RawFrameFormat> raw_frame_format_named(std::string_view name);

// Bytes of one raw frame of width x height in that format.
uint64_t raw_frame_bytes(RawFrameFormat format, uint32_t width, uint32_t height);

// Raw frames of width x height at fps on standard input, progress on
// standard output, H.264 into output_path, in BT.709 limited range and
// declared so.
std::vector<std::string> streaming_encoder_arguments(uint32_t width, uint32_t height, double fps,
                                                     const std::string& output_path,
                                                     RawFrameFormat format = RawFrameFormat::Rgba);

// The numbered PNG files of input_pattern at fps, H.264 into output_path,
// in BT.709 limited range and declared so.
std::vector<std::string> frame_file_encoder_arguments(double fps, const std::string& input_pattern,
                                                      const std::string& output_path);

// Waits for a bake's ffmpeg by asking every 100 ms whether it has exited, so
// the child's lock is free between the questions for a cancel to kill it.
// Failures: the poisoned-lock text, "failed to wait for ffmpeg: {}".
Result<process::ExitStatus> wait_for_child_exit(PoisonedLock<process::Child>& child);

// Writes every byte to a child's pipe. A child that has gone answers the
// system's broken-pipe text: SIGPIPE is held back on this thread during the
// write, whatever the process-wide disposition, so it cannot end the program.
Result<void> write_to_child_pipe(process::PipeWriter& pipe, std::span<const uint8_t> bytes);

// Collects a child's standard error on a thread of its own while the child
// runs, so a chatty ffmpeg never stalls on a full pipe.
class StderrDrain {
 public:
  // Fails with the system's text when no thread can be started.
  static Result<std::unique_ptr<StderrDrain>> start(process::PipeReader pipe);

  // Waits for the end of the stream (the child has exited or was killed) and
  // answers everything read; read failures end the stream early.
  std::string finish();

  StderrDrain(const StderrDrain&) = delete;
  StderrDrain& operator=(const StderrDrain&) = delete;

 private:
  StderrDrain() = default;
  std::string bytes_;
  std::jthread thread_;  // last member: joined before bytes_ goes
};

// ffmpeg's "-progress pipe:1" output turned into encoded-time reports.
inline constexpr const char* kOutputBakeProgressEvent = "output-bake-progress";

// The value of an "out_time_ms=" line (ffmpeg counts microseconds there),
// trimmed, as a signed 64-bit decimal; nothing for other lines and for
// values that do not parse ("N/A" before the first frame).
std::optional<int64_t> parse_progress_line(std::string_view line);

// Reads the stream line by line until it ends, fails, or carries a line that
// is not UTF-8, and reports every parsed value.
void read_progress(process::PipeReader& stream, const std::function<void(int64_t out_time_ms)>& report);

}  // namespace qiro::bake
