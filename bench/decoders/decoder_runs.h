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
// `ffmpeg -threads 1 -i X -an -f rawvideo -pix_fmt yuv420p -y /dev/null`.
double ffmpeg_to_null_seconds(const BenchClip& clip);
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
