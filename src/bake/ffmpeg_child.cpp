/*
 * Builds the ffmpeg command lines for bakes and handles the running child's pipes and exit. Frames
 * reach the child either as raw bytes through write_to_child_pipe or as numbered image files it
 * reads itself. For streamed frames the child reports progress on its standard output, which
 * read_progress cuts into lines, while StderrDrain collects its error text on a separate thread.
 * wait_for_child_exit polls for the end without holding the child's lock in between.
 */
#include "bake/ffmpeg_child.h"

#include <pthread.h>
#include <signal.h>
#include <time.h>

#include <charconv>
#include <chrono>
#include <system_error>

#include "media_tools/colour_description.h"
#include "platform/system/os_error.h"
#include "platform/system/utf8.h"

namespace qiro::bake {

namespace {

constexpr std::string_view kOutTimePrefix = "out_time_ms=";

// Spelled out because std::isspace depends on the locale and is undefined for negative char
// values.
bool is_blank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

std::string_view trim(std::string_view text) {
  while (!text.empty() && is_blank(text.front())) text.remove_prefix(1);
  while (!text.empty() && is_blank(text.back())) text.remove_suffix(1);
  return text;
}

// The whole text must be one number that fits: "12x", "N/A", an empty text and an overflow all
// give nothing. from_chars takes a "-" but no "+", so the plus is removed by hand, and the digit
// test after it rejects "+-5".
std::optional<int64_t> parse_i64(std::string_view text) {
  if (text.starts_with('+')) {
    text.remove_prefix(1);
    if (text.empty() || text.front() < '0' || text.front() > '9') return std::nullopt;
  }
  int64_t value = 0;
  auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  return value;
}

// False when the line ends the reading.
bool take_progress_line(std::string_view line, const std::function<void(int64_t)>& report) {
  if (line.ends_with('\r')) line.remove_suffix(1);
  if (!is_valid_utf8(line)) return false;
  if (auto value = parse_progress_line(line)) report(*value);
  return true;
}

// RGB frames into the compositor's colours, which the video declares: the
// scaler's default would be BT.601 in a file that says nothing.
std::string bake_colour_filter() { return "scale=" + scale_writing(compositor_colour()); }

}  // namespace

// Gives the shortest digits that read back as the same double, without an exponent and whatever
// the locale: 30.0 becomes "30" and 29.97 stays "29.97".
std::string rate_text(double fps) {
  char buffer[400];  // fixed notation of the largest double fits
  auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, fps, std::chars_format::fixed);
  if (error != std::errc()) return std::to_string(fps);
  return std::string(buffer, end);
}

Result<RawFrameFormat> raw_frame_format_named(std::string_view name) {
  if (name == "rgba") return RawFrameFormat::Rgba;
  if (name == "yuv420p") return RawFrameFormat::Yuv420p;
  return make_error("unsupported output bake pixel format: " + std::string(name));
}

// Sizes are widened to 64 bits before multiplying, as 65536 x 65536 already exceeds 32. In 4:2:0
// the two colour planes have half the width and height, rounded up: a 3 x 3 frame takes 9 + 2 * 2
// * 2 = 17 bytes, against 36 in RGBA.
uint64_t raw_frame_bytes(RawFrameFormat format, uint32_t width, uint32_t height) {
  const uint64_t pixels = uint64_t{width} * height;
  if (format == RawFrameFormat::Rgba) return pixels * 4;
  return pixels + 2 * ((uint64_t{width} + 1) / 2) * ((uint64_t{height} + 1) / 2);
}

std::vector<std::string> streaming_encoder_arguments(uint32_t width, uint32_t height, double fps,
                                                     const std::string& output_path, RawFrameFormat format) {
  const char* input_format = format == RawFrameFormat::Rgba ? "rgba" : "yuv420p";
  // Options before "-i" describe the input. Raw video has no header, so pixel format, size and
  // rate must match the bytes sent, or ffmpeg cuts the stream into wrong frames. "-progress
  // pipe:1" sends the lines that read_progress parses to standard output.
  std::vector<std::string> args = {"-y",     "-f",       "rawvideo", "-pix_fmt", input_format, "-s",
                                   std::to_string(width) + "x" + std::to_string(height), "-r",
                                   rate_text(fps), "-i",       "pipe:0",   "-progress", "pipe:1", "-nostats",
                                   "-an"};
  // Frames in 4:2:0 come already in the declared colours (ui/bake/bake_yuv420.ts).
  if (format == RawFrameFormat::Rgba) args.insert(args.end(), {"-vf", bake_colour_filter()});
  args.insert(args.end(), {"-c:v", "libx264", "-preset", "ultrafast", "-crf", "18", "-pix_fmt", "yuv420p"});
  // The tags only declare the colours and convert nothing, so they are added for both formats,
  // unlike the filter.
  const auto tags = colour_tag_arguments(compositor_colour());
  args.insert(args.end(), tags.begin(), tags.end());
  args.insert(args.end(), {"-movflags", "+faststart", output_path});
  return args;
}

std::vector<std::string> frame_file_encoder_arguments(double fps, const std::string& input_pattern,
                                                      const std::string& output_path) {
  // "-framerate" has to stand before "-i" to set the rate at which the images are read. "-g 48"
  // puts at most 48 frames between key frames, which is 2 seconds at 24 fps.
  std::vector<std::string> args = {"-y",   "-framerate", rate_text(fps), "-i", input_pattern, "-an",
                                   "-vf",  bake_colour_filter(), "-c:v", "libx264", "-preset", "veryfast",
                                   "-crf", "20", "-g", "48", "-keyint_min", "48", "-bf", "2", "-pix_fmt", "yuv420p"};
  const auto tags = colour_tag_arguments(compositor_colour());
  args.insert(args.end(), tags.begin(), tags.end());
  args.insert(args.end(), {"-movflags", "+faststart", output_path});
  return args;
}

Result<process::ExitStatus> wait_for_child_exit(PoisonedLock<process::Child>& child) {
  for (;;) {
    {
      // The lock is held for one non-blocking check and released before the sleep, so another
      // thread can get at the child in between. An exit is therefore noticed up to about 100 ms
      // late, and there is no time limit.
      auto held = child.lock();
      if (held.poisoned()) return make_error(kPoisonedLockError);
      auto exited = held->try_wait();
      if (!exited) return make_error("failed to wait for ffmpeg: " + exited.error());
      if (*exited) return **exited;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
}

// A write to a pipe whose reader is gone raises SIGPIPE in the writing thread. Blocking it for
// this thread alone turns that into an ordinary error result, whatever the process does with the
// signal elsewhere.
Result<void> write_to_child_pipe(process::PipeWriter& pipe, std::span<const uint8_t> bytes) {
  sigset_t sigpipe_only;
  sigemptyset(&sigpipe_only);
  sigaddset(&sigpipe_only, SIGPIPE);
  sigset_t previous;
  pthread_sigmask(SIG_BLOCK, &sigpipe_only, &previous);
  sigset_t pending;
  sigpending(&pending);
  // A SIGPIPE that was waiting before the write belongs to someone else and must not be consumed
  // below.
  const bool already_pending = sigismember(&pending, SIGPIPE) == 1;

  auto written = pipe.write_all(bytes);

  if (!written && !already_pending) {
    // Take the signal our own write raised, so unblocking does not deliver it.
    const timespec no_wait{};
    // The zero timeout returns at once when the write failed for another reason and raised no
    // signal.
    sigtimedwait(&sigpipe_only, nullptr, &no_wait);
  }
  // Restores the earlier mask instead of unblocking, since the caller may have had SIGPIPE blocked
  // itself.
  pthread_sigmask(SIG_SETMASK, &previous, nullptr);
  return written;
}

Result<std::unique_ptr<StderrDrain>> StderrDrain::start(process::PipeReader pipe) {
  std::unique_ptr<StderrDrain> drain(new StderrDrain());
  try {
    // The thread appends through a pointer to bytes_, which stays valid when the unique_ptr is
    // moved because the object itself is on the heap. Without a steady reader, a child with much
    // to say would block on a full pipe.
    drain->thread_ = std::jthread([sink = &drain->bytes_, pipe = std::move(pipe)]() mutable {
      uint8_t buffer[16384];
      for (;;) {
        auto count = pipe.read_some(buffer);
        if (!count || *count == 0) return;
        sink->append(reinterpret_cast<const char*>(buffer), *count);
      }
    });
  } catch (const std::system_error& error) {
    return make_error(os_error_text(error.code()));
  }
  return drain;
}

std::string StderrDrain::finish() {
  // The join waits until the pipe ends, and it is what makes bytes_ readable without a lock. The
  // text is then moved out, so finish is meant to be called once.
  if (thread_.joinable()) thread_.join();
  return std::move(bytes_);
}

// Other keys of the progress report give nothing, and so does a value that is no number, such as
// "N/A". The number is passed on without any conversion.
std::optional<int64_t> parse_progress_line(std::string_view line) {
  if (line.size() <= 11 || !line.starts_with(kOutTimePrefix)) return std::nullopt;
  return parse_i64(trim(line.substr(kOutTimePrefix.size())));
}

void read_progress(process::PipeReader& stream, const std::function<void(int64_t)>& report) {
  std::string pending;
  uint8_t buffer[8192];
  for (;;) {
    auto count = stream.read_some(buffer);
    // A read error drops an unfinished line, whereas the regular end of the stream below still
    // hands it over.
    if (!count) return;
    if (*count == 0) {
      // A last line without its line feed still counts.
      if (!pending.empty()) take_progress_line(pending, report);
      return;
    }
    // A read can end in the middle of a line, so the rest waits for the next one: "out_time_ms=10"
    // followed by "00\n" reports 1000 once.
    pending.append(reinterpret_cast<const char*>(buffer), *count);
    size_t line_start = 0;
    for (size_t end; (end = pending.find('\n', line_start)) != std::string::npos; line_start = end + 1) {
      if (!take_progress_line(std::string_view(pending).substr(line_start, end - line_start), report)) return;
    }
    // Finished lines are removed together after the loop, so the buffer is shifted once per read
    // and not once per line.
    pending.erase(0, line_start);
  }
}

}  // namespace qiro::bake
