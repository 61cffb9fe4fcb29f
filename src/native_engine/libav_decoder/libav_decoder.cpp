/*
 * Hands out frames that a worker thread decodes into a shared ring. request_window fits the ring
 * to the wanted range and posts a request that wakes the worker; frame_at then picks the best
 * frame already there without waiting for decoding, and wait_for_exact_frame polls it until the
 * exact one arrives or progress stops. Requests, ring and errors each have their own mutex in
 * LibavShared, and no method here holds two at once. The request state and published times have no
 * lock, so callers must not overlap their calls on one decoder.
 */
#include "native_engine/libav_decoder/libav_decoder.h"

#include <cmath>
#include <limits>
#include <system_error>

#include "native_engine/decoder_reaper.h"
#include "native_engine/decoder_request_state.h"
#include "native_engine/frame_index.h"
#include "native_engine/frame_ring.h"
#include "native_engine/libav_decoder/libav_hardware.h"
#include "native_engine/libav_decoder/libav_threads.h"
#include "native_engine/libav_decoder/libav_worker.h"

namespace qiro {

LibavDecoder::LibavDecoder(const LibavDecoderConfig& config)
    : shared_(std::make_shared<LibavShared>()),
      fps_(config.fps),
      width_(config.width),
      height_(config.height),
      alpha_mode_(config.alpha_mode) {}

Result<std::unique_ptr<LibavDecoder>> LibavDecoder::start(LibavDecoderConfig config) {
  // The constructor reads the config before it is moved into the thread. If the thread cannot
  // start, worker_ stays unjoinable and the destructor skips the reaper.
  std::unique_ptr<LibavDecoder> decoder(new LibavDecoder(config));
  try {
    decoder->worker_ = std::thread(libav_decoder_worker, decoder->shared_, std::move(config));
  } catch (const std::system_error& error) {
    return make_error(std::string("failed to start libavcodec worker: ") + error.what());
  }
  return decoder;
}

LibavDecoder::~LibavDecoder() {
  {
    // Set under the mutex, so a worker that checks the flag under the same mutex cannot miss the
    // wake below.
    std::lock_guard lock(shared_->request_mutex);
    shared_->stop = true;
  }
  shared_->wake.notify_all();
  // Its frames go now: a worker stuck in a read holds on to what it shares.
  {
    std::lock_guard lock(shared_->ring_mutex);
    shared_->ring.entries.clear();
    // With no capacity, a frame that insert_ring_frame adds later is dropped at once.
    shared_->ring.capacity = 0;
  }
  // A worker inside a read that never returns must not hold up whoever drops
  // the decoder (the tick, under the engine lock): the reaper joins it once
  // it has ended, and it keeps what it shares alive until then.
  if (worker_.joinable()) {
    hand_to_decoder_reaper(std::move(worker_), [shared = shared_] { return shared->worker_ended.load(); });
  }
}

// Negative and NaN times give index 0. Halves round up: 1.5 s at 25 fps is 37.5, so index 38.
int64_t LibavDecoder::index_of(double t) const { return frame_index_at(std::max(t, 0.0), libav_frame_rate(fps_)); }

uint64_t LibavDecoder::frame_byte_size() const {
  return frame_byte_size_of(width_, height_, native_alpha_mode_has_alpha(alpha_mode_));
}

void LibavDecoder::request_window(double t, double end, bool playing, uint64_t activeClipCount, uint64_t,
                                  uint64_t budgetBytes) {
  const int64_t index = index_of(t);
  const FrameWindow window = decoder_frame_window(request_state_, index, shared_->last_handed_out_index, fps_,
                                                  frame_byte_size(), t, end, playing, activeClipCount, budgetBytes);
  {
    std::lock_guard lock(shared_->ring_mutex);
    // Frames in flight widen both limits, so that they are not trimmed on arrival: capacity 23 and
    // end 116 with 4 in flight become 27 and 120. The start stays put.
    const int64_t in_flight = shared_->frames_in_flight;
    fit_ring_to_window(shared_->ring, window.capacity + static_cast<uint64_t>(in_flight), window.start,
                       window.end + in_flight);
  }

  // Stored before the early return below, so diagnostics follow the latest time even when no
  // request is published.
  request_state_.last_request_time = t;
  const LastPlayState previous = advance_playback_generation(request_state_, playing);
  if (!should_publish_request(request_state_, index, playing, previous)) return;
  shared_->requested_generation = request_state_.playback_generation;
  LibavRequest request;
  request.time = std::max(t, 0.0);
  // NaN needs its own test because it compares false with everything. An end before t becomes t: t
  // 4 and end 3.5 give an empty span at 4.
  request.end = std::isnan(end) || end < t ? t : end;
  request.generation = request_state_.playback_generation;
  request.playing = playing;
  request.threads = libav::thread_share(activeClipCount);
  published_start_ = request.time;
  published_end_ = request.end;
  {
    std::lock_guard lock(shared_->request_mutex);
    // There is one slot, so a newer request replaces one the worker has not taken yet.
    shared_->request = request;
  }
  shared_->wake.notify_one();
}

Result<FrameChoice> LibavDecoder::frame_at(double t) {
  {
    std::lock_guard lock(shared_->error_mutex);
    if (shared_->terminal_error) {
      // The error is moved out and cleared, so it is reported by one call and the next goes on to
      // the ring. failure() reads a separate field that stays set.
      std::string error = std::move(*shared_->terminal_error);
      shared_->terminal_error.reset();
      return make_error(std::move(error));
    }
  }
  const int64_t index = index_of(t);
  std::optional<RingEntry> found;
  {
    std::lock_guard lock(shared_->ring_mutex);
    // Copied under the lock, because the worker may change the ring as soon as it is released.
    if (const RingEntry* entry = find_ring_at_or_below(shared_->ring, index)) found = *entry;
  }
  FrameChoice choice;
  choice.requestedFrameIndex = index;
  if (!found) {
    // With nothing at or below the index, the caller still gets a zeroed buffer of the full frame
    // size. It counts as changed only while no frame has been shown.
    choice.frame = FrameBytes::zeroed(frame_byte_size());
    choice.changed = !request_state_.last_shown;
    choice.fallback = true;
    return choice;
  }
  // The hold rule has the last word, so the index handed out may differ from the one found. For
  // request 100, a held index of 98 is ready and a fallback, but not exact. It also becomes the
  // anchor of the next window.
  const HeldChoice held = apply_hold_rule(request_state_, found->index, found->frame, found->time, index);
  shared_->last_handed_out_index = held.index;
  choice.displayedFrameIndex = held.index;
  choice.frame = held.frame;
  choice.exact = held.index == index;
  choice.changed = held.changed;
  choice.fallback = held.index != index;
  choice.ready = true;
  return choice;
}

Result<FrameChoice> LibavDecoder::wait_for_exact_frame(double t) {
  return wait_for_exact_frame_by_polling([&] { return frame_at(t); }, [&] {
    DecoderProgress progress;
    progress.steps = shared_->progress_steps;
    bool idle = false;
    {
      std::lock_guard lock(shared_->request_mutex);
      // A worker with a request still in the slot has work to do, so it does not count as idle.
      idle = shared_->idle && !shared_->request;
    }
    const bool drained = shared_->stream_drained, ended = shared_->input_ended;
    std::optional<int64_t> newest;
    {
      std::lock_guard lock(shared_->ring_mutex);
      // The largest possible limit makes this the highest index in the ring. It is read after the
      // flags, so it is no older than they are.
      if (const RingEntry* last = find_ring_at_or_below(shared_->ring, std::numeric_limits<int64_t>::max())) {
        newest = last->index;
      }
    }
    if (drained) progress.last_frame_at_end = newest;
    // Tested first, because an ended worker will not take another request, whatever the idle flag
    // says.
    if (shared_->worker_ended) {
      progress.stopped = "its decoder has stopped";
    } else if (idle) {
      progress.stopped = decoder_stopped_reason(ended, newest);
    }
    return progress;
  });
}

DecoderDiagnostics LibavDecoder::decoder_diagnostics() const {
  DecoderDiagnostics d;
  d.decoderBackend = shared_->hardware_active ? libav::kHardwareBackendName : "libav";
  const int64_t requested = index_of(request_state_.last_request_time);
  {
    std::lock_guard lock(shared_->ring_mutex);
    d.queueDepth = shared_->ring.entries.size();
    d.exactRingReady = find_ring_exact(shared_->ring, requested) != nullptr;
  }
  // The counters are read one by one while the worker runs, so they need not belong to the same
  // moment.
  d.workerDecodedFrames = shared_->decoded_frames;
  d.hwTransferTimeMs = static_cast<double>(shared_->transfer_ns.load()) / 1e6;
  d.colorConvertTimeMs = static_cast<double>(shared_->convert_ns.load()) / 1e6;
  d.frameCopyTimeMs = static_cast<double>(shared_->copy_ns.load()) / 1e6;
  d.requestedFrameIndex = requested;
  // This is the index last handed out by frame_at, not the newest one in the ring.
  d.latestDecodedFrameIndex = shared_->last_handed_out_index;
  d.windowStartSeconds = published_start_;
  d.windowEndSeconds = published_end_;
  // An average over the decoder's whole life, idle time included: 300 frames in 12 s give 25.
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - shared_->created).count();
  d.workerDecodeFps = seconds > 0 ? static_cast<double>(d.workerDecodedFrames) / seconds : 0.0;
  d.ringDroppedFrames = shared_->ring_dropped_frames;
  d.decoderSeekCount = shared_->seek_count;
  d.requestedPlaybackGeneration = shared_->requested_generation;
  d.consumedPlaybackGeneration = shared_->consumed_generation;
  d.readyPlaybackGeneration = shared_->ready_generation;
  d.isEof = shared_->input_ended;
  return d;
}

std::optional<std::string> LibavDecoder::failure() const {
  // Nothing is reported while the worker runs. Afterwards the text is copied, not taken, so
  // repeated calls agree.
  if (!shared_->worker_ended) return std::nullopt;
  std::lock_guard lock(shared_->error_mutex);
  return shared_->worker_failure;
}

std::vector<std::pair<int64_t, int64_t>> LibavDecoder::ready_frame_indices() const {
  std::vector<int64_t> indices;
  {
    std::lock_guard lock(shared_->ring_mutex);
    // Only the copy needs the lock; sorting happens outside it. Ring order 12, 10, 11, 15 gives
    // (10,12) and (15,15).
    indices = ring_indices(shared_->ring);
  }
  return sort_dedup_frame_indices(std::move(indices));
}

}  // namespace qiro
