#include "native_engine/libav_decoder/libav_worker.h"

#include <pthread.h>

#include <cmath>

#include "native_engine/decoder_request_state.h"
#include "native_engine/frame_index.h"
#include "native_engine/libav_decoder/libav_frame_presenter.h"
#include "native_engine/libav_decoder/libav_input.h"
#include "native_engine/libav_decoder/libav_threads.h"
#include "native_engine/libav_decoder/libav_video_decoder.h"

namespace qiro {
namespace {

// Linux allows 15 characters for a thread name.
constexpr const char* kWorkerThreadName = "native-libav-de";

std::optional<LibavRequest> wait_for_request(LibavShared& shared) {
  std::unique_lock lock(shared.request_mutex);
  shared.idle = true;
  shared.wake.wait(lock, [&] { return shared.request.has_value() || shared.stop.load(); });
  shared.idle = false;
  if (shared.stop) return std::nullopt;
  std::optional<LibavRequest> request = shared.request;
  shared.request.reset();
  return request;
}

// More frames in flight get room in the ring at once (the tick's next
// window counts them). Fewer keep the room until the next seek, for the
// frames the old threads handed over.
void make_room_for_frames_in_flight(LibavShared& shared, int64_t in_flight, bool after_seek) {
  std::lock_guard lock(shared.ring_mutex);
  if (in_flight > shared.frames_in_flight) shared.ring.capacity += uint64_t(in_flight - shared.frames_in_flight);
  if (in_flight > shared.frames_in_flight || after_seek) shared.frames_in_flight = in_flight;
}

bool ring_holds(LibavShared& shared, int64_t index) {
  std::lock_guard lock(shared.ring_mutex);
  return find_ring_exact(shared.ring, index) != nullptr;
}

}  // namespace

Result<void> run_libav_decoder(LibavShared& shared, const LibavDecoderConfig& config) {
  auto input = libav::Input::open(config.path, shared.stop);
  if (!input) return make_error(input.error());
  auto decoder = libav::VideoDecoder::open(*input, config);
  if (!decoder) return make_error(decoder.error());
  ++shared.progress_steps;
  shared.hardware_active = decoder->hardware_active();
  libav::FramePresenter presenter(config, shared, 1);  // each request gives the share

  const double rate = libav_frame_rate(config.fps);
  const double frame_duration = 1.0 / rate;
  const double seek_distance = std::max(24.0 * frame_duration, 1.0);
  double position = -1.0;  // clip time of the last decoded frame; negative: none
  uint64_t previous_generation = 0;
  LastPlayState previous_playing = LastPlayState::None;
  double previous_time = -1.0;
  bool input_ended = false;  // end of input met since the last seek

  // Timestamp seeks in some containers (MPEG-TS) can land after the keyframe
  // that the target needs; the first frame out then lies beyond the target,
  // and the seek is repeated further back.
  constexpr int kMaxSeekRetries = 4;
  bool first_frame_after_seek = false;
  bool landed_late = false;
  int64_t wanted_index = 0;

  const libav::VideoDecoder::FrameSink sink = [&](AVFrame* decoded) -> Result<void> {
    auto frame = decoder->to_system_memory(decoded, shared.transfer_ns);
    if (!frame) return make_error(frame.error());
    const int64_t stamp = (*frame)->best_effort_timestamp != AV_NOPTS_VALUE ? (*frame)->best_effort_timestamp : (*frame)->pts;
    const double seconds = stamp != AV_NOPTS_VALUE ? input->seconds_of(stamp) : position + frame_duration;
    if (first_frame_after_seek) {
      first_frame_after_seek = false;
      landed_late = frame_index_at(std::max(seconds, 0.0), rate) > wanted_index;
    }
    auto presented = presenter.present(*frame, seconds);
    if (!presented) return make_error(presented.error());
    position = *presented;
    return {};
  };
  libav::PacketPtr packet(av_packet_alloc());

  for (;;) {
    const auto request = wait_for_request(shared);
    if (!request) return {};
    const double t = request->time;
    shared.consumed_generation = request->generation;
    // The clips active now share the cores.
    if (auto threaded = decoder->use_threads(*input, request->threads, sink); !threaded) return threaded;
    presenter.use_threads(request->threads);
    make_room_for_frames_in_flight(shared, decoder->frames_held_back(), false);

    wanted_index = frame_index_at(t, rate);
    // Also seek when the wanted frame was decoded already (the last one or
    // an earlier one) and the ring no longer holds it: reading on would
    // never bring it back.
    const bool behind_and_gone =
        position >= 0 && wanted_index <= frame_index_at(position, rate) && !ring_holds(shared, wanted_index);
    const bool seek = position < 0 || request->generation != previous_generation ||
                      t - position > seek_distance || (previous_time >= 0 && t + frame_duration < previous_time) ||
                      (request->playing && previous_playing == LastPlayState::Paused) || behind_and_gone;
    int seek_retries = 0;
    auto seek_to = [&](double target) -> Result<void> {
      auto sought = target <= 0 && seek_retries > 0 ? input->rewind() : input->seek(target);
      if (!sought && target <= 0 && seek_retries > 0) sought = input->seek(target);
      if (!sought) return sought;
      decoder->flush();
      make_room_for_frames_in_flight(shared, decoder->frames_held_back(), true);
      ++shared.seek_count;
      ++shared.progress_steps;
      position = target - frame_duration;
      input_ended = false;
      shared.input_ended = false;
      shared.stream_drained = false;
      first_frame_after_seek = true;
      landed_late = false;
      return {};
    };
    if (seek) {
      if (auto sought = seek_to(t); !sought) return sought;
    }

    bool reached_end = false;
    while (!input_ended && !reached_end) {
      if (shared.stop) return {};
      ++shared.progress_steps;
      if (input->read(packet.get()) < 0) {
        // End of input, or a read error that retrying would only repeat.
        input_ended = true;
        shared.input_ended = true;
        break;
      }
      if (packet->stream_index == input->stream_index()) {
        auto decoded = decoder->decode_packet(packet.get(), sink);
        av_packet_unref(packet.get());
        if (!decoded) return decoded;
        if (landed_late && seek_retries < kMaxSeekRetries) {
          ++seek_retries;
          if (auto sought = seek_to(std::max(t - static_cast<double>(1 << seek_retries), 0.0)); !sought) return sought;
          continue;
        }
        if (request->generation != 0 && request->playing && t <= position + frame_duration) {
          shared.ready_generation = request->generation;
        }
        reached_end = request->end <= position + frame_duration;
      } else {
        av_packet_unref(packet.get());
      }
    }
    previous_playing = request->playing ? LastPlayState::Playing : LastPlayState::Paused;
    previous_generation = request->generation;
    previous_time = t;
    // While playing, frames held inside the decoder wait for more input; a
    // paused clip at its end gets them now, and so does a clip whose frames
    // stand alone (its frame threads hold the last ones back).
    if (input_ended && !reached_end && (!request->playing || decoder->intra_only())) {
      if (auto drained = decoder->drain(sink); !drained) return drained;
      shared.stream_drained = true;
    }
    if (shared.stop) return {};
  }
}

void libav_decoder_worker(std::shared_ptr<LibavShared> shared, LibavDecoderConfig config) {
  pthread_setname_np(pthread_self(), kWorkerThreadName);
  try {
    if (auto run = run_libav_decoder(*shared, config); !run) {
      std::lock_guard lock(shared->error_mutex);
      shared->terminal_error = run.error();
      shared->worker_failure = run.error();
    }
  } catch (...) {
    // A failing worker leaves the frames it made.
    std::lock_guard lock(shared->error_mutex);
    shared->worker_failure = "its decoder has stopped";
  }
  shared->worker_ended = true;
}

}  // namespace qiro
