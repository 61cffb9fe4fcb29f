/*
 * Answers requests for a clip's picture at a time from frames that a reader thread stores.
 * request_window tells the reader what is wanted and trims the stored frames, frame_at picks the
 * best one held, and wait_for_exact_frame polls frame_at until the exact one is there or cannot
 * come. In `shared_`, the request is guarded by `request_mutex` and the stored frames by
 * `frames_mutex`; the child in `slot_` has a mutex of its own. `request_state_` has no lock, so
 * calls that use it must not overlap.
 */
#include "native_engine/cli_decoder/cli_decoder.h"

#include <algorithm>
#include <chrono>
#include <system_error>

#include "native_engine/decoder_reaper.h"
#include "native_engine/decoder_request_state.h"
#include "native_engine/frame_index.h"
#include "native_engine/frame_ring.h"

namespace qiro {

CliDecoder::CliDecoder(CliReaderConfig config)
    : shared_(std::make_shared<CliShared>()),
      slot_(std::make_shared<ChildSlot>()),
      fps_(config.fps),
      width_(config.width),
      height_(config.height),
      alpha_mode_(config.alpha_mode) {
  // Set before the thread starts, so no lock is needed. The first window applied replaces this
  // size.
  shared_->ring.capacity = has_alpha() ? 240 : 64;
  try {
    reader_ = std::thread(run_cli_decoder, shared_, slot_, std::move(config));
  } catch (const std::system_error&) {
    // No reader: every frame_at answers the placeholder.
  }
}

// Stops the reader without waiting for it. The request is written under its mutex between setting
// `stop` and notifying, so a reader that checks its wait condition under that mutex cannot miss
// the wake-up.
CliDecoder::~CliDecoder() {
  shared_->stop = true;
  {
    std::lock_guard lock(shared_->request_mutex);
    shared_->request_time = -1.0;
  }
  shared_->wake.notify_all();
  std::optional<process::Child> child;
  {
    std::lock_guard lock(slot_->mutex);
    // Set under the same lock that takes the child, so whoever locks the slot next sees both
    // changes.
    slot_->closed = true;
    child = std::move(slot_->child);
    // A moved-from optional still holds a value, so it has to be emptied explicitly.
    slot_->child.reset();
  }
  // Killed now, so a blocked pipe read ends; the reaper reaps the child and
  // joins the reader, since a child stuck in the kernel (a network share
  // that stopped answering) may take long to die and the decoder may be
  // dropped under the engine lock.
  if (child) (void)child->kill();
  // Its frames go now: a reader stuck in a read holds on to what it shares.
  {
    std::lock_guard lock(shared_->frames_mutex);
    shared_->frame_map.clear();
    shared_->recency.clear();
    shared_->ring.entries.clear();
    shared_->ring.capacity = 0;
    shared_->latest_frame.reset();
  }
  auto killed = std::make_shared<std::optional<process::Child>>(std::move(child));
  // Asked before the move below, after which `reader_` is no longer joinable.
  const bool reading = reader_.joinable();
  // The callback shares ownership of the child and of `shared_`, so both outlive this object. It
  // answers false while the child still runs. A failed try_wait does not hold it up, and without a
  // reader there is no end to wait for.
  hand_to_decoder_reaper(std::move(reader_), [killed, reading, shared = shared_] {
    if (*killed) {
      auto exited = (*killed)->try_wait();
      if (exited.ok() && !exited->has_value()) return false;
    }
    return !reading || shared->reader_ended.load();
  });
}

int64_t CliDecoder::index_of(double t) const { return frame_index_at(t, cli_frame_rate(fps_)); }

uint64_t CliDecoder::frame_byte_size() const { return frame_byte_size_of(width_, height_, has_alpha()); }

void CliDecoder::request_window(double t, double end, bool playing, uint64_t activeClipCount,
                                uint64_t activeAlphaDecoderCount, uint64_t budgetBytes) {
  shared_->playing = playing;
  if (has_alpha()) shared_->thread_divisor = std::max<uint64_t>(activeAlphaDecoderCount, 1);
  const int64_t index = index_of(t);
  const LastPlayState previous = advance_playback_generation(request_state_, playing);
  shared_->generation = request_state_.playback_generation;
  // Looked up before a jump is handled, because a jump to a held frame leaves the decode position
  // as it is.
  const bool found = cli_frame_is_held(*shared_, index);

  const double previous_time = request_state_.last_request_time;
  // At 30 fps, 24 frames last 0.8 s and the limit is 1 s; at 12 fps it is 2 s.
  const double paused_jump = fps_ > 0 ? std::max(24.0 / fps_, 1.0) : 1.0;
  // Any step back is a jump. Forward, playback may skip up to 5 s before it counts as one.
  const bool jump = previous_time > t || (playing && t - previous_time > 5.0) || (!playing && t - previous_time > paused_jump);
  if (jump) {
    // The end of the file was met from the old position and says nothing about the new one.
    // Setting the decoded index just before the target makes later distances count from there
    // instead of from the old place.
    shared_->end_of_stream = false;
    request_state_.last_requested_index.reset();
    if (!found) shared_->last_decoded_index = saturating_sub_i64(index, 1);
  }
  request_state_.last_request_time = t;
  shared_->requested_index = index;

  // An alpha clip's reader far enough ahead needs no wake-up.
  const bool was_playing = previous == LastPlayState::Playing || previous == LastPlayState::None;
  // With frame 100 wanted and held, a decoded index of 112 or more returns here, leaving both the
  // published request and the window unchanged.
  if (has_alpha() && playing && was_playing && found && shared_->last_decoded_index >= saturating_add_i64(index, 12)) {
    request_state_.last_requested_index = index;
    return;
  }
  // A request that is not published leaves the window alone too.
  if (!should_publish_request(request_state_, index, playing, previous)) return;
  {
    std::lock_guard lock(shared_->request_mutex);
    // Written under one lock, so the reader cannot pair a new time with an old end.
    shared_->request_time = t;
    shared_->request_end = end;
  }
  shared_->wake.notify_one();

  apply_window(decoder_frame_window(request_state_, index, shared_->last_decoded_index, fps_, frame_byte_size(), t, end,
                                    playing, activeClipCount, budgetBytes));
}

// Trims both stores to the window, whose start and end are inclusive. Order matters: `recency` is
// cleaned after the map, so that each index it still lists is a held frame and each step of the
// last loop really frees one.
void CliDecoder::apply_window(const FrameWindow& window) {
  std::lock_guard lock(shared_->frames_mutex);
  fit_ring_to_window(shared_->ring, window.capacity, window.start, window.end);
  std::erase_if(shared_->frame_map, [&](const auto& entry) { return entry.first < window.start || entry.first > window.end; });
  shared_->recency.remove_if([&](int64_t index) { return !shared_->frame_map.count(index); });
  // The front is the frame unused for longest, since frame_map_hit moves each hit to the back.
  // With capacity 3 and five frames held, the two at the front go.
  while (shared_->frame_map.size() > window.capacity && !shared_->recency.empty()) {
    shared_->frame_map.erase(shared_->recency.front());
    shared_->recency.pop_front();
  }
}

std::optional<FrameChoice> CliDecoder::frame_map_hit(int64_t index) {
  DecodedFrame frame;
  {
    std::lock_guard lock(shared_->frames_mutex);
    auto hit = shared_->frame_map.find(index);
    if (hit == shared_->frame_map.end()) return std::nullopt;
    // Copied out under the lock, as the reader or a new window may change the map once it is
    // released.
    frame = hit->second;
    shared_->recency.remove(index);
    shared_->recency.push_back(index);
  }
  FrameChoice choice;
  choice.displayedFrameIndex = index;
  choice.frame = frame;
  choice.requestedFrameIndex = index;
  choice.exact = true;
  choice.changed = !request_state_.last_shown || request_state_.last_shown->index != index;
  choice.ready = true;
  request_state_.last_shown = ShownFrame{index, frame, static_cast<double>(index) / cli_frame_rate(fps_)};
  return choice;
}

// Tries the exact frame first, then the nearest earlier one in the ring, then the latest decoded,
// and last a zero-filled placeholder. It waits for new frames at most once and briefly, so callers
// must expect a fallback.
Result<FrameChoice> CliDecoder::frame_at(double t) {
  const int64_t index = index_of(t);
  if (auto hit = frame_map_hit(index)) return *hit;
  // Worth a short wait only when the reader is close: for frame 100 it must have decoded 92 or
  // later. An early wake-up does no harm, as the map is simply asked again.
  if (has_alpha() && shared_->last_decoded_index >= saturating_sub_i64(index, 8)) {
    {
      std::unique_lock lock(shared_->request_mutex);
      shared_->wake.wait_for(lock, std::chrono::milliseconds(1));
    }
    if (auto hit = frame_map_hit(index)) return *hit;
  }

  FrameChoice choice;
  choice.requestedFrameIndex = index;
  std::optional<RingEntry> found;
  std::optional<DecodedFrame> latest;
  std::optional<int64_t> latest_index;
  {
    std::lock_guard lock(shared_->frames_mutex);
    // Copied, because the pointer leads into the ring and is good only under the lock.
    if (const RingEntry* entry = find_ring_at_or_below(shared_->ring, index)) found = *entry;
    latest = shared_->latest_frame;
    latest_index = shared_->latest_index;
  }
  // Past the end of the file the last picture stays on screen, also when the
  // ring still holds an earlier frame (frames read while catching up are not
  // stored, but the last one read is the latest).
  const bool past_end = shared_->end_of_stream && latest && latest_index && index >= *latest_index &&
                        (!found || found->index < *latest_index);
  // If the last picture is 299 and 310 is asked for, a ring that ends at 280 is passed over for
  // the latest frame, while a ring that holds 299 is used.
  if (found && !past_end) {
    const HeldChoice held = apply_hold_rule(request_state_, found->index, found->frame, found->time, index);
    choice.displayedFrameIndex = held.index;
    choice.frame = held.frame;
    choice.changed = held.changed;
    // Exact only when the entry is the requested frame itself and the hold rule did not keep
    // another picture.
    choice.fallback = held.held || held.index != index;
    choice.ready = true;
    return choice;
  }
  if (latest && latest_index) {
    const double time = static_cast<double>(*latest_index) / cli_frame_rate(fps_);
    // The hold rule is bypassed here so that it cannot keep an earlier picture on screen;
    // `last_shown` must then be updated by hand.
    if (past_end) {
      choice.changed = !request_state_.last_shown || request_state_.last_shown->index != *latest_index;
      request_state_.last_shown = ShownFrame{*latest_index, *latest, time};
      choice.displayedFrameIndex = *latest_index;
      choice.frame = *latest;
    } else {
      const HeldChoice held = apply_hold_rule(request_state_, *latest_index, *latest, time, index);
      choice.displayedFrameIndex = held.index;
      choice.frame = held.frame;
      choice.changed = held.changed;
    }
    choice.fallback = true;
    choice.ready = true;
    return choice;
  }
  // Nothing was decoded yet. The buffer has the full frame size, and `last_shown` is left alone
  // because no real picture was shown.
  choice.frame = FrameBytes::zeroed(frame_byte_size());
  choice.changed = true;
  choice.fallback = true;
  return choice;
}

// The second callback tells the polling loop whether waiting still makes sense: how far the reader
// has come, where the file ended, and why no more frames will arrive.
Result<FrameChoice> CliDecoder::wait_for_exact_frame(double t) {
  return wait_for_exact_frame_by_polling([&] { return frame_at(t); }, [&] {
    DecoderProgress progress;
    progress.steps = shared_->progress_steps;
    bool idle = false;
    std::optional<std::string> start_failure;
    {
      std::lock_guard lock(shared_->request_mutex);
      // An idle reader with a request still pending has yet to take it up, so it does not count as
      // stopped.
      idle = shared_->idle && !shared_->request_time;
      start_failure = shared_->start_failure;
    }
    const bool ended = shared_->end_of_stream;
    std::optional<int64_t> latest;
    {
      std::lock_guard lock(shared_->frames_mutex);
      latest = shared_->latest_index;
    }
    if (ended) progress.last_frame_at_end = latest;
    // Checked first, since a reader that is gone will not answer whatever the other flags say.
    if (!reader_.joinable() || shared_->reader_ended) {
      progress.stopped = "its decoder's reader is not running";
    } else if (idle) {
      progress.stopped = start_failure ? *start_failure : decoder_stopped_reason(ended, latest);
    }
    return progress;
  });
}

std::optional<std::string> CliDecoder::failure() const {
  if (!reader_.joinable() || shared_->reader_ended) return std::string("its decoder's reader is not running");
  std::lock_guard lock(shared_->request_mutex);
  return shared_->start_failure;
}

DecoderDiagnostics CliDecoder::decoder_diagnostics() const {
  DecoderDiagnostics d;
  d.decoderBackend = "cli";
  // Judged by the time last given to request_window, not by the last frame_at.
  const int64_t requested = index_of(request_state_.last_request_time);
  {
    std::lock_guard lock(shared_->frames_mutex);
    d.queueDepth = shared_->ring.entries.size();
    d.readFrameMs = shared_->last_read_ms;
    d.exactCacheReady = shared_->frame_map.count(requested) > 0;
    d.exactRingReady = find_ring_exact(shared_->ring, requested) != nullptr;
  }
  d.requestedFrameIndex = requested;
  d.latestDecodedFrameIndex = shared_->last_decoded_index;
  d.windowStartSeconds = request_state_.last_request_time;
  d.windowEndSeconds = request_state_.last_request_time;
  d.requestedPlaybackGeneration = shared_->generation;
  d.consumedPlaybackGeneration = shared_->consumed_generation;
  d.readyPlaybackGeneration = shared_->ready_generation;
  d.isEof = shared_->end_of_stream;
  return d;
}

// Counts only frames held in the map, not those in the ring. Sorting is done after the lock is
// released, so the reader is held up only for the copy.
std::vector<std::pair<int64_t, int64_t>> CliDecoder::ready_frame_indices() const {
  std::vector<int64_t> indices;
  {
    std::lock_guard lock(shared_->frames_mutex);
    indices.reserve(shared_->frame_map.size());
    for (const auto& entry : shared_->frame_map) indices.push_back(entry.first);
  }
  return sort_dedup_frame_indices(std::move(indices));
}

}  // namespace qiro
