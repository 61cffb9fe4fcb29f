#pragma once
// One timed run of each thing the benchmark compares. Every run throws
// std::runtime_error when it cannot finish, so no figure hides a failure.
#include <cstdint>
#include <functional>
#include <memory>
#include <vector>

#include "bench_clips.h"
#include "native_engine/decoder_backend.h"

namespace decoder_bench {

inline constexpr uint64_t kBudgetBytes = 512ULL << 20;

enum class Backend { Libav, Cli };
const char* backend_name(Backend backend);

std::unique_ptr<qiro::DecoderBackend> start_decoder(Backend backend, const BenchClip& clip);

// Wall seconds from the decoder's start to its last frame, every frame decoded.
double decode_all_seconds(Backend backend, const BenchClip& clip);

// Frames decoded in a timed stretch that leaves out start-up.
struct TimedDecode {
  double seconds = 0;
  int frames = 0;
  double fps() const { return frames / seconds; }
};
// LibavDecoder from its first frame to its last: every frame after the
// first, held in a ring of the size playback gives it.
TimedDecode libav_after_first_frame(const BenchClip& clip);

// Decoder threads our LibavDecoder gives the clip when it plays alone: its
// share of the cores for HAP, one (FFmpeg's default) for the others.
int our_decoder_threads(const BenchClip& clip);

enum class FfmpegThreads { LikeOurs, All };
// `ffmpeg -benchmark [-threads D -filter_threads N] -sws_flags bilinear -i X
// -an -f rawvideo -pix_fmt F -y /dev/null` with F the format our decoder
// makes of the clip, timed by ffmpeg's own "rtime" (transcoding without the
// program's start and the input's opening). LikeOurs: as many decoder and
// conversion threads as our decoder uses for one clip; All: ffmpeg's defaults.
TimedDecode ffmpeg_to_null(const BenchClip& clip, FfmpegThreads threads);
// The child-process decoder's own ffmpeg command line, its output pipe read
// and thrown away.
double cli_command_to_pipe_seconds(const BenchClip& clip);

// Milliseconds from the request of a paused frame to its exact arrival, for
// each target frame index in turn on one decoder.
std::vector<double> seek_latencies_ms(Backend backend, const BenchClip& clip, const std::vector<int>& targets);

struct RingMemory {
  uint64_t capacity_frames = 0;
  uint64_t held_frames = 0;
  uint64_t frame_bytes = 0;
  int64_t heap_growth_bytes = 0;  // bytes in use by the allocator, decoder started and its ring full
};
// Plays from the middle of the clip until the ring stops growing.
RingMemory playing_ring_memory(Backend backend, const BenchClip& clip);

}  // namespace decoder_bench
