#pragma once
// The thread that feeds a streaming encoder: it owns ffmpeg's standard input
// and writes the queued frames in order, so a bake renders its next frame
// while ffmpeg takes this one. The queue holds one frame beside the one being
// written; a caller that finds it full waits for ffmpeg.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro::bake {

class FrameWriter {
 public:
  // "failed to start ffmpeg writer: {}" when the thread cannot be started.
  static Result<std::unique_ptr<FrameWriter>> start(process::PipeWriter pipe);
  // Drops what is still queued and joins; ffmpeg must be gone or reading,
  // or a write in progress never returns.
  ~FrameWriter();
  FrameWriter(const FrameWriter&) = delete;
  FrameWriter& operator=(const FrameWriter&) = delete;

  // Queues a frame. A write that failed before is answered here, as
  // `failure_prefix` of the frame it lost followed by the system's text, by
  // this and every later call; once closed: "output bake encoder stdin is
  // closed".
  Result<void> queue(std::vector<uint8_t> frame, std::string_view failure_prefix);

  // Writes what is queued, closes ffmpeg's input and joins. Answers the
  // failure of any write (the frames after it were dropped).
  Result<void> close();

  // Drops what is queued and joins, for a cancel that has killed ffmpeg:
  // nothing is written after it.
  void abandon();

 private:
  struct Frame {
    std::vector<uint8_t> bytes;
    std::string failure_prefix;
  };
  explicit FrameWriter(process::PipeWriter pipe) : pipe_(std::move(pipe)) {}
  void run();
  void join();

  static constexpr size_t kQueuedFrames = 1;

  process::PipeWriter pipe_;  // the writer thread's alone while it runs
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> queued_;
  bool closing_ = false;
  std::optional<std::string> failure_;
  std::thread thread_;
  std::once_flag joined_;
};

}  // namespace qiro::bake
