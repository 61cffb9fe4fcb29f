#pragma once
// What the tick's side of a CliDecoder and its reader thread share.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <optional>
#include <string>
#include <unordered_map>

#include "native_engine/frame_ring.h"
#include "platform/system/process.h"

namespace qiro {

struct CliShared {
  // Stored frames. One lock for the frame map, its recency list, the ring
  // and the latest frame, so they always agree.
  std::mutex frames_mutex;
  std::unordered_map<int64_t, DecodedFrame> frame_map;
  std::list<int64_t> recency;  // least recently used first
  FrameRing ring;
  std::optional<DecodedFrame> latest_frame;
  std::optional<int64_t> latest_index;
  double last_read_ms = 0.0;

  // The published request; the reader waits on `wake` with this lock.
  std::mutex request_mutex;
  std::optional<double> request_time;
  std::optional<double> request_end;
  std::condition_variable wake;
  // Under request_mutex: the reader waits for a request, the last one done.
  bool idle = false;
  // Under request_mutex: why the last ffmpeg could not be started, until
  // one starts.
  std::optional<std::string> start_failure;
  // Every restart and every piece of a frame read; the bake's wait watches it.
  std::atomic<uint64_t> progress_steps{0};
  std::atomic<bool> reader_ended{false};

  std::atomic<uint64_t> generation{0};
  std::atomic<uint64_t> consumed_generation{0};
  std::atomic<uint64_t> ready_generation{0};
  std::atomic<uint64_t> thread_divisor{1};
  std::atomic<int64_t> last_decoded_index{-1};
  std::atomic<int64_t> requested_index{-1};
  std::atomic<bool> playing{false};
  std::atomic<bool> end_of_stream{false};
  std::atomic<bool> stop{false};
};

// The running ffmpeg child. Once closed (the decoder is being destroyed) no
// child is started any more, so none can outlive the decoder.
struct ChildSlot {
  std::mutex mutex;
  std::optional<process::Child> child;
  bool closed = false;
};

bool cli_frame_is_held(CliShared& shared, int64_t index);  // in the frame map or the ring; takes frames_mutex

}  // namespace qiro
