/*
 * Passes frames from the rendering caller to one thread that writes them to ffmpeg's input. The
 * queue, closing_ and failure_ are shared under mutex_, and changed_ signals both new work and
 * free room.
 */
#include "bake/frame_writer.h"

#include <system_error>

#include "bake/ffmpeg_child.h"
#include "platform/system/os_error.h"

namespace qiro::bake {

Result<std::unique_ptr<FrameWriter>> FrameWriter::start(process::PipeWriter pipe) {
  std::unique_ptr<FrameWriter> writer(new FrameWriter(std::move(pipe)));
  try {
    // The thread keeps a raw pointer, which stays valid when the unique_ptr moves; the destructor
    // joins before the object goes.
    writer->thread_ = std::thread([raw = writer.get()] { raw->run(); });
  } catch (const std::system_error& error) {
    return make_error("failed to start ffmpeg writer: " + os_error_text(error.code()));
  }
  return writer;
}

FrameWriter::~FrameWriter() { abandon(); }

void FrameWriter::run() {
  for (;;) {
    Frame frame;
    {
      std::unique_lock lock(mutex_);
      changed_.wait(lock, [&] { return !queued_.empty() || closing_; });
      if (queued_.empty()) break;  // closing with nothing left
      frame = std::move(queued_.front());
      queued_.pop_front();
    }
    changed_.notify_all();  // room for the next frame while this one goes in
    // Written without the lock, so queue() can add the next frame meanwhile.
    auto written = write_to_child_pipe(pipe_, frame.bytes);
    std::lock_guard lock(mutex_);
    if (!written) {
      failure_ = frame.failure_prefix + written.error();
      queued_.clear();
      closing_ = true;
    }
  }
  pipe_.close();  // end of input: ffmpeg finishes its file
  // Wakes a queue() call still waiting for room after a failed write, which sets closing_ without
  // a notify.
  changed_.notify_all();
}

Result<void> FrameWriter::queue(std::vector<uint8_t> frame, std::string_view failure_prefix) {
  std::unique_lock lock(mutex_);
  // With one frame being written and one queued, a third call waits here.
  changed_.wait(lock, [&] { return queued_.size() < kQueuedFrames || closing_; });
  if (failure_) return make_error(*failure_);
  if (closing_) return make_error("output bake encoder stdin is closed");
  queued_.push_back({std::move(frame), std::string(failure_prefix)});
  lock.unlock();
  changed_.notify_all();
  return {};
}

void FrameWriter::join() {
  // close() and the destructor's abandon() both join; call_once lets the second pass.
  std::call_once(joined_, [&] {
    if (thread_.joinable()) thread_.join();
  });
}

Result<void> FrameWriter::close() {
  {
    std::lock_guard lock(mutex_);
    closing_ = true;
  }
  changed_.notify_all();
  join();
  std::lock_guard lock(mutex_);
  if (failure_) return make_error(*failure_);
  return {};
}

void FrameWriter::abandon() {
  {
    std::lock_guard lock(mutex_);
    queued_.clear();
    closing_ = true;
  }
  changed_.notify_all();
  join();
}

}  // namespace qiro::bake
