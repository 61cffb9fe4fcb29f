#include "native_engine/cli_decoder/cli_reader.h"

#include <chrono>
#include <cmath>
#include <thread>

#include "native_engine/cli_decoder/cli_command_line.h"
#include "native_engine/decoded_frame/decoded_frame.h"
#include "native_engine/frame_index.h"

namespace qiro {
namespace {

class CliReader {
 public:
  CliReader(std::shared_ptr<CliShared> shared, std::shared_ptr<ChildSlot> slot, CliReaderConfig config)
      : s_(std::move(shared)),
        slot_(std::move(slot)),
        config_(std::move(config)),
        has_alpha_(native_alpha_mode_has_alpha(config_.alpha_mode)),
        frame_bytes_(frame_byte_size_of(config_.width, config_.height, has_alpha_)),
        rate_(cli_frame_rate(config_.fps)),
        frame_duration_(config_.fps > 0 ? 1.0 / config_.fps : 0.033),
        horizon_frames_(has_alpha_ ? 24 : 16),
        buffer_(FrameBytes::zeroed(frame_bytes_)) {}

  void run() {
    while (!s_->stop) pass();
    drop_child();
  }

 private:
  struct Pass {
    double t = 0.0;
    bool fresh = true;
  };

  // Decides what this pass reads; empty when there is nothing to do yet.
  std::optional<Pass> next_pass() {
    std::unique_lock lock(s_->request_mutex);
    if (s_->request_time) {
      const double t = *s_->request_time;
      const std::optional<double> end = s_->request_end;
      s_->request_time.reset();
      s_->request_end.reset();
      const bool playing = s_->playing;
      const double lead = t + horizon_frames_ * frame_duration_;
      const bool has_end = end && !std::isnan(*end);
      const double target = playing ? (has_end ? std::max(t, *end) : lead) : (has_end ? std::max(lead, *end) : lead);
      target_ = (!started_ || playing) ? target : std::max(target_, target);
      started_ = true;
      lock.unlock();
      if (position_ < 0) {
        s_->end_of_stream = false;
        drop_child();
        return Pass{t, true};
      }
      if (pipe_ && position_ > t && position_ <= target_ && cli_frame_is_held(*s_, frame_index_at(t, rate_))) {
        return Pass{position_, false};
      }
      return Pass{t, true};
    }
    if (started_ && pipe_ && position_ < target_) return Pass{position_, false};
    // Idle until the next request; its end and target are taken at the next pass.
    s_->idle = true;
    s_->wake.wait(lock, [&] { return s_->request_time.has_value() || s_->stop.load(); });
    s_->idle = false;
    return std::nullopt;
  }

  void pass() {
    const auto next = next_pass();
    if (!next || s_->stop) return;
    const double t = next->t;
    if (next->fresh) {
      const uint64_t generation = s_->generation;
      if (generation != seen_generation_) {
        s_->consumed_generation = generation;
        seen_generation_ = generation;
      }
      const int64_t wanted = frame_index_at(t, rate_);
      if (cli_frame_is_held(*s_, wanted)) return;
      const bool keep_reading = (s_->end_of_stream && t >= position_) || (child_running() && position_ <= t);
      if (!keep_reading) {
        step_back_ = 1;
        restart(wanted);
      }
    }
    read_frame();
  }

  bool child_running() {
    std::lock_guard lock(slot_->mutex);
    return slot_->child.has_value();
  }

  void drop_child() {
    pipe_.reset();
    std::optional<process::Child> child;
    {
      std::lock_guard lock(slot_->mutex);
      child = std::move(slot_->child);
      slot_->child.reset();
    }
    // Dropping the child kills and reaps it.
  }

  // ffmpeg started past its video's last frame (a request in the clip's
  // last half-frame asks for one more) ends without a frame, and so without
  // the last one to show: it starts again one frame earlier, then twice as
  // far back each time, until a frame comes. Answers whether it did.
  bool restart_earlier() {
    if (frames_since_restart_ > 0 || restarted_at_ <= 0 || !ended_cleanly()) return false;
    const int64_t first = std::max<int64_t>(restarted_at_ - step_back_, 0);
    step_back_ *= 2;
    restart(first);
    return true;
  }

  // Whether the child whose pipe just ended exited by itself with success;
  // it is reaped either way.
  bool ended_cleanly() {
    std::optional<process::Child> child;
    {
      std::lock_guard lock(slot_->mutex);
      child = std::move(slot_->child);
      slot_->child.reset();
    }
    if (!child) return false;
    // Its output is closed, so it is ending; a child that lingers is killed.
    for (int polls = 0; polls < 200 && !s_->stop; ++polls) {
      auto status = child->try_wait();
      if (!status) return false;
      if (*status) return (*status)->success();
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  // ffmpeg starts at the first frame at or after its -ss time, so start
  // half a frame before the wanted one and count from it.
  void restart(int64_t wanted) {
    drop_child();
    ++s_->progress_steps;
    const int64_t first = std::max<int64_t>(wanted, 0);
    const double seek = first == 0 ? 0.0 : (static_cast<double>(first) - 0.5) / rate_;
    CliCommand command;
    command.program = config_.ffmpeg.string();
    command.path = config_.path;
    command.width = config_.width;
    command.height = config_.height;
    command.has_alpha = has_alpha_;
    command.force_libvpx_vp9 = config_.force_libvpx_vp9;
    command.thread_divisor = s_->thread_divisor;
    command.colour = config_.colour;
    process::SpawnOptions options;
    options.argv = {strip_verbatim_prefix(command.program)};
    for (auto& arg : cli_decoder_arguments(command, seek)) options.argv.push_back(std::move(arg));
    options.stdout_mode = process::OutputMode::Pipe;
    options.stderr_mode = process::OutputMode::Null;
    {
      std::lock_guard lock(slot_->mutex);
      if (slot_->closed) return;
      auto child = process::Child::spawn(options);
      if (!child) {
        // A later request tries again.
        std::lock_guard request(s_->request_mutex);
        s_->start_failure = "failed to run ffmpeg: " + child.error();
        return;
      }
      pipe_ = child->take_stdout();
      slot_->child = std::move(*child);
    }
    {
      std::lock_guard request(s_->request_mutex);
      s_->start_failure.reset();
    }
    restarted_at_ = first;
    frames_since_restart_ = 0;
    s_->end_of_stream = false;
    position_ = static_cast<double>(first) / rate_;
    s_->last_decoded_index = first - 1;
  }

  bool read_whole_frame() {
    size_t filled = 0;
    while (filled < frame_bytes_) {
      auto got = pipe_->read_some(std::span(buffer_->data() + filled, frame_bytes_ - filled));
      if (!got || *got == 0) return false;
      filled += *got;
      ++s_->progress_steps;
    }
    return true;
  }

  void read_frame() {
    if (!pipe_) return;
    const int64_t index = frame_index_at(position_, rate_);
    const auto started = std::chrono::steady_clock::now();
    if (!read_whole_frame()) {
      pipe_.reset();
      if (restart_earlier()) return;
      // Unless the decoder is going: then it was killed.
      if (!s_->stop) s_->end_of_stream = true;
      drop_child();
      return;
    }
    ++frames_since_restart_;
    const double read_ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - started).count();
    s_->last_decoded_index = index;
    if (seen_generation_ != 0 && index >= s_->requested_index) s_->ready_generation = seen_generation_;
    position_ += frame_duration_;
    DecodedFrame frame = std::move(buffer_);
    buffer_ = FrameBytes::zeroed(frame_bytes_);
    {
      std::lock_guard lock(s_->frames_mutex);
      s_->last_read_ms = read_ms;
      s_->latest_frame = frame;
      s_->latest_index = index;
      // Catching up: a frame behind the request is not stored, but stays the
      // latest one, so the last picture past the end of the file is the real
      // last. Judged under the lock: a request stores its index before it
      // trims the window under this lock, so a frame judged current here is
      // never stored after the trim that should have dropped it.
      if (index < saturating_sub_i64(s_->requested_index, 1)) return;
      s_->frame_map[index] = frame;
      s_->recency.remove(index);
      s_->recency.push_back(index);
      insert_ring_frame(s_->ring, frame, index, static_cast<double>(index) / rate_);
    }
    s_->wake.notify_all();
  }

  std::shared_ptr<CliShared> s_;
  std::shared_ptr<ChildSlot> slot_;
  CliReaderConfig config_;
  bool has_alpha_;
  size_t frame_bytes_;
  double rate_;
  double frame_duration_;
  int horizon_frames_;
  std::shared_ptr<FrameBytes> buffer_;
  std::optional<process::PipeReader> pipe_;
  bool started_ = false;
  double position_ = -1.0;  // clip time of the next frame in the pipe; negative: no child yet
  double target_ = 0.0;
  uint64_t seen_generation_ = 0;
  int64_t restarted_at_ = -1;  // the first frame index of the running child
  uint64_t frames_since_restart_ = 0;
  int64_t step_back_ = 1;
};

}  // namespace

bool cli_frame_is_held(CliShared& shared, int64_t index) {
  std::lock_guard lock(shared.frames_mutex);
  return shared.frame_map.count(index) || find_ring_exact(shared.ring, index);
}

void run_cli_decoder(std::shared_ptr<CliShared> shared, std::shared_ptr<ChildSlot> slot, CliReaderConfig config) {
  try {
    CliReader(shared, std::move(slot), std::move(config)).run();
  } catch (...) {
    // A failing reader leaves the frames it stored.
  }
  shared->reader_ended = true;
}

}  // namespace qiro
