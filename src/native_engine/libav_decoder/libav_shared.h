#pragma once
// What the tick's side of a LibavDecoder and its worker share. The tick
// publishes one request at a time; the worker takes it, decodes towards its
// end into the ring and waits again.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>

#include "native_engine/frame_ring.h"
#include "records/native_timeline_state.h"

namespace qiro {

struct LibavDecoderConfig {
  std::string path;
  uint32_t width = 0;
  uint32_t height = 0;
  double fps = 0.0;
  NativeAlphaMode alpha_mode = NativeAlphaMode::None;
  bool hardware_allowed = false;
};

struct LibavRequest {
  double time = 0.0;
  double end = 0.0;
  uint64_t generation = 0;
  bool playing = false;
  int threads = 1;  // the decoder's share of the cores while this request is served
};

struct LibavShared {
  std::chrono::steady_clock::time_point created = std::chrono::steady_clock::now();

  std::mutex request_mutex;
  std::optional<LibavRequest> request;
  std::condition_variable wake;
  // Set under request_mutex (then notified) so a waiting worker cannot miss it.
  std::atomic<bool> stop{false};
  // Under request_mutex: the worker waits for a request, the last one done.
  bool idle = false;
  // The worker has returned; it decodes nothing more.
  std::atomic<bool> worker_ended{false};
  // Every packet read, frame made and seek; the bake's wait watches it.
  std::atomic<uint64_t> progress_steps{0};

  std::mutex ring_mutex;
  FrameRing ring;
  // Under ring_mutex: frames the decoder's frame threads may still hold past
  // the last one out. They all come out at the end of the stream, so the
  // ring keeps room for them beyond the tick's window.
  int64_t frames_in_flight = 0;

  std::mutex error_mutex;
  std::optional<std::string> terminal_error;  // answered once by frame_at
  std::optional<std::string> worker_failure;  // kept: why the worker ended

  std::atomic<uint64_t> decoded_frames{0};
  std::atomic<uint64_t> transfer_ns{0};
  std::atomic<uint64_t> convert_ns{0};
  std::atomic<uint64_t> copy_ns{0};
  std::atomic<uint64_t> ring_dropped_frames{0};
  std::atomic<uint64_t> seek_count{0};
  std::atomic<int64_t> last_handed_out_index{-1};
  std::atomic<uint64_t> requested_generation{0};
  std::atomic<uint64_t> consumed_generation{0};
  std::atomic<uint64_t> ready_generation{0};
  std::atomic<bool> hardware_active{false};
  // The input ended since the last seek: no frame beyond the last one comes.
  std::atomic<bool> input_ended{false};
  // The input ended and the decoder gave up every frame it held: the ring's
  // newest frame is the stream's last.
  std::atomic<bool> stream_drained{false};
};

}  // namespace qiro
