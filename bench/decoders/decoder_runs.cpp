/*
 * Runs one decoder, or one ffmpeg process, over a clip and returns a time, a list of latencies or
 * a memory reading. The decoder runs get a fresh back end from start_decoder(), ask for a time
 * window with request_window() and then wait for frames. Where the clock starts differs:
 * decode_all_seconds() counts start-up, libav_after_first_frame() does not, so each needs a
 * yardstick timed the same way. Failed starts, failed ffmpeg runs and missing frames surface as
 * std::runtime_error.
 */
#include "decoder_runs.h"

#include <malloc.h>

#include <array>
#include <chrono>
#include <regex>
#include <stdexcept>
#include <thread>

#include "native_engine/cli_decoder/cli_command_line.h"
#include "native_engine/cli_decoder/cli_decoder.h"
#include "native_engine/frame_ring.h"
#include "native_engine/libav_decoder/libav_decoder.h"
#include "native_engine/libav_decoder/libav_threads.h"
#include "platform/system/process.h"

namespace decoder_bench {
namespace {

using Clock = std::chrono::steady_clock;

double seconds_since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

double time_of(int index) { return index / kFps; }

// The request comes first, as it tells the decoder which window to work on. A frame other than the
// one asked for counts as a failure, or a near match would pass for a quick seek.
void exact_frame(qiro::DecoderBackend& decoder, int index, double end, bool playing) {
  decoder.request_window(time_of(index), end, playing, 1, 0, kBudgetBytes);
  auto choice = decoder.wait_for_exact_frame(time_of(index));
  if (!choice) throw std::runtime_error(choice.error());
  if (!choice->exact) throw std::runtime_error("frame " + std::to_string(index) + " did not arrive");
}

// Waits until the decoder holds `last`, every frame before it decoded.
void wait_for_last_frame(qiro::DecoderBackend& decoder, int64_t last, Clock::time_point start, const char* who) {
  // Counted from the caller's start, so time spent before the call uses up the same 120 s.
  const auto give_up = start + std::chrono::seconds(120);
  for (;;) {
    const auto ready = decoder.ready_frame_indices();
    if (!ready.empty() && ready.back().second >= last) return;
    if (Clock::now() > give_up) throw std::runtime_error(std::string(who) + " did not reach the last frame");
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
}

void wait_for_success(qiro::process::Child& child, const char* what) {
  auto status = child.wait();
  if (!status || !status->success()) throw std::runtime_error(std::string(what) + " failed");
}

// Large blocks may get a mapping of their own, which uordblks leaves out and hblkhd counts.
// Signed, so a difference of two readings can be negative.
int64_t heap_in_use() {
  const struct mallinfo2 info = mallinfo2();
  return static_cast<int64_t>(info.uordblks + info.hblkhd);
}

}  // namespace

int our_decoder_threads(const BenchClip& clip) { return clip.hap ? qiro::libav::thread_share(1) : 1; }

const char* backend_name(Backend backend) { return backend == Backend::Libav ? "LibavDecoder" : "CliDecoder"; }

std::unique_ptr<qiro::DecoderBackend> start_decoder(Backend backend, const BenchClip& clip) {
  const qiro::NativeClip native = clip.native_clip();
  if (backend == Backend::Cli) {
    qiro::CliReaderConfig config;
    config.ffmpeg = "ffmpeg";
    config.path = native.path;
    config.width = native.width;
    config.height = native.height;
    config.fps = native.fps;
    config.alpha_mode = native.alphaMode;
    return std::make_unique<qiro::CliDecoder>(config);
  }
  qiro::LibavDecoderConfig config;
  config.path = native.path;
  config.width = native.width;
  config.height = native.height;
  config.fps = native.fps;
  config.alpha_mode = native.alphaMode;
  auto decoder = qiro::LibavDecoder::start(config);
  if (!decoder) throw std::runtime_error(decoder.error());
  return std::move(*decoder);
}

// The inner scope drops the decoder before the clock is read, so its shutdown counts, as the
// child's exit does in cli_command_to_pipe_seconds(). For 150 frames the window ends at 151 / 30 =
// 5.03 s, past the last frame at 4.97 s.
double decode_all_seconds(Backend backend, const BenchClip& clip) {
  const auto start = Clock::now();
  {
    auto decoder = start_decoder(backend, clip);
    // One paused request from the start to past the end: the decoder reads the
    // whole clip and drains it, so every frame is decoded, the last one included.
    decoder->request_window(0.0, time_of(clip.frames + 1), false, 1, 0, kBudgetBytes);
    wait_for_last_frame(*decoder, clip.frames - 1, start, backend_name(backend));
  }
  return seconds_since(start);
}

// A budget that gives a request for the whole clip the ring a playing clip
// gets, so frames leave the ring and their memory is used again as in
// playback, rather than every frame of the clip being held.
uint64_t playing_ring_budget(uint64_t frame_bytes) {
  // The quarter second ahead is what playing_ring_memory() asks for as well. With a capacity of,
  // say, 12 frames of 3 MiB, the budget comes to 36 MiB.
  qiro::FrameWindowRequest window;
  window.frame_bytes = frame_bytes;
  window.active_clip_count = 1;
  window.budget_bytes = kBudgetBytes;
  window.end = 0.25;
  window.fps = kFps;
  window.playing = true;
  return qiro::compute_frame_window(window).capacity * frame_bytes;
}

TimedDecode libav_after_first_frame(const BenchClip& clip) {
  auto decoder = start_decoder(Backend::Libav, clip);
  const uint64_t budget = playing_ring_budget(decoder->frame_byte_size());
  // Paused on frame 0: the input is open and the first frame decoded; the
  // request for frame 1 on reads on from there without a seek.
  decoder->request_window(0.0, time_of(1), false, 1, 0, budget);
  if (auto first = decoder->wait_for_exact_frame(0.0); !first || !first->exact) {
    throw std::runtime_error("LibavDecoder gave no first frame");
  }
  const auto start = Clock::now();
  decoder->request_window(time_of(1), time_of(clip.frames + 1), false, 1, 0, budget);
  wait_for_last_frame(*decoder, clip.frames - 1, start, "LibavDecoder");
  // Frame 0 was decoded before the clock started, so a clip of 150 frames counts as 149.
  return {seconds_since(start), clip.frames - 1};
}

TimedDecode ffmpeg_to_null(const BenchClip& clip, FfmpegThreads threads) {
  std::vector<std::string> argv = {"ffmpeg", "-hide_banner", "-nostats", "-benchmark"};
  if (threads == FfmpegThreads::LikeOurs) {
    // Ahead of -i, -threads applies to the decoder; after it, the option would go to the output.
    argv.insert(argv.end(), {"-threads", std::to_string(our_decoder_threads(clip)), "-filter_threads",
                             std::to_string(qiro::libav::thread_share(1))});
  }
  argv.insert(argv.end(), {"-sws_flags", "bilinear", "-i", clip.path.string(), "-an", "-f", "rawvideo", "-pix_fmt",
                           clip.alpha ? "yuva420p" : "yuv420p", "-y", "/dev/null"});
  auto run = qiro::process::run_capturing(argv);
  if (!run || !run->status.success()) throw std::runtime_error("ffmpeg into /dev/null failed");
  std::smatch found;
  static const std::regex rtime("rtime=([0-9.]+)s");
  // This is ffmpeg's own figure, from a line such as "bench: utime=3.1s stime=0.2s rtime=0.523s",
  // so spawning the process isn't in it.
  if (!std::regex_search(run->stderr_bytes, found, rtime)) throw std::runtime_error("ffmpeg printed no rtime");
  return {std::stod(found[1].str()), clip.frames};
}

double cli_command_to_pipe_seconds(const BenchClip& clip) {
  qiro::CliCommand command;
  command.program = "ffmpeg";
  command.path = clip.path.string();
  command.width = clip.width;
  command.height = clip.height;
  command.has_alpha = clip.alpha;
  qiro::process::SpawnOptions options;
  options.argv = qiro::cli_decoder_arguments(command, 0.0);
  options.argv.insert(options.argv.begin(), command.program);
  options.stdout_mode = qiro::process::OutputMode::Pipe;
  options.stderr_mode = qiro::process::OutputMode::Null;
  const auto start = Clock::now();
  auto child = qiro::process::Child::spawn(options);
  if (!child) throw std::runtime_error(child.error());
  auto out = child->take_stdout();
  // Static, as 1 MiB is a lot for a stack. The contents are never looked at; reading on until a
  // read gives 0 keeps the child from blocking on a full pipe.
  static std::array<uint8_t, 1 << 20> sink;
  for (;;) {
    auto read = out->read_some(sink);
    if (!read) throw std::runtime_error(read.error());
    if (*read == 0) break;
  }
  // The end of the output isn't yet success: a child that died early closes the pipe too.
  wait_for_success(*child, "ffmpeg into a pipe");
  return seconds_since(start);
}

// Frame 0 is fetched untimed, which keeps start-up out of the list. One decoder serves all
// targets, so each later latency is a jump from the target before. Target 100 asks for 3.33 s to
// 3.40 s.
std::vector<double> seek_latencies_ms(Backend backend, const BenchClip& clip, const std::vector<int>& targets) {
  auto decoder = start_decoder(backend, clip);
  // Paused, the tick asks for two frame durations from the playhead.
  exact_frame(*decoder, 0, time_of(2), false);
  std::vector<double> latencies;
  for (int target : targets) {
    const auto start = Clock::now();
    exact_frame(*decoder, target, time_of(target + 2), false);
    latencies.push_back(seconds_since(start) * 1000.0);
  }
  return latencies;
}

RingMemory playing_ring_memory(Backend backend, const BenchClip& clip) {
  malloc_trim(0);
  // Read before the decoder exists, and again while it still lives, so the growth covers what it
  // has allocated and not yet freed.
  const int64_t heap_before = heap_in_use();
  auto decoder = start_decoder(backend, clip);
  // Starts mid-clip, so there are frames on both sides of the playhead: 150 frames give frame 75,
  // at 2.5 s, and an end of 2.75 s.
  const int first = clip.frames / 2;
  const double end = time_of(first) + 0.25;
  exact_frame(*decoder, first, end, true);
  // Re-requested as the tick does, until the worker stops adding frames.
  uint64_t held = 0;
  // 25 equal readings 20 ms apart, about half a second without change, end the wait; one change
  // starts the count again.
  for (int still = 0; still < 25;) {
    decoder->request_window(time_of(first), end, true, 1, 0, kBudgetBytes);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const uint64_t now_held = decoder->decoder_diagnostics().queueDepth;
    still = now_held == held ? still + 1 : 0;
    held = now_held;
  }
  RingMemory memory;
  memory.held_frames = held;
  memory.frame_bytes = decoder->frame_byte_size();
  memory.heap_growth_bytes = heap_in_use() - heap_before;
  // Repeats the figures of the requests above, so that the capacity belongs to the same window; a
  // change to one has to be made to the other.
  qiro::FrameWindowRequest window;
  window.frame_bytes = memory.frame_bytes;
  window.active_clip_count = 1;
  window.budget_bytes = kBudgetBytes;
  window.index = first;
  window.t = time_of(first);
  window.end = end;
  window.fps = kFps;
  window.playing = true;
  window.anchor = first;
  memory.capacity_frames = qiro::compute_frame_window(window).capacity;
  return memory;
}

}  // namespace decoder_bench
