/*
 * Runs the decoding loop of one clip: it waits for a request, seeks if the request does not follow
 * on from the last one, then reads and decodes packets until the requested end is covered. Decoded
 * frames go through the sink to the presenter, whose answer moves the position that the next seek
 * decision rests on. Stop is checked while waiting, before each read and after each request. The
 * wrapper at the end turns a returned error into the shared terminal error.
 */
#include "native_engine/native_libav_decoder/libav_worker.h"

#include <pthread.h>

#include <cmath>

#include "native_engine/decoder_request_state.h"
#include "native_engine/frame_index.h"
#include "native_engine/native_libav_decoder/libav_frame_presenter.h"
#include "native_engine/native_libav_decoder/libav_input.h"
#include "native_engine/native_libav_decoder/libav_video_decoder.h"

namespace qiro {
namespace {

// Linux allows 15 characters for a thread name.
constexpr const char* kWorkerThreadName = "native-libav-de";

std::optional<LibavRequest> wait_for_request(LibavShared& shared) {
  std::unique_lock lock(shared.request_mutex);
  shared.wake.wait(lock, [&] { return shared.request.has_value() || shared.stop.load(); });
  // Stop wins over a request that is still waiting. Otherwise the slot is emptied, so that the
  // next wait sleeps until something new is posted.
  if (shared.stop) return std::nullopt;
  std::optional<LibavRequest> request = shared.request;
  shared.request.reset();
  return request;
}

}  // namespace

Result<void> run_libav_decoder(LibavShared& shared, const LibavDecoderConfig& config) {
  auto input = libav::Input::open(config.path, shared.stop);
  if (!input) return make_error(input.error());
  auto decoder = libav::VideoDecoder::open(*input, config);
  if (!decoder) return make_error(decoder.error());
  shared.hardware_active = decoder->hardware_active();
  libav::FramePresenter presenter(config, shared);

  const double rate = libav_frame_rate(config.fps);
  const double frame_duration = 1.0 / rate;
  // 24 frames, but at least one second: 2 s at 12 frames per second, 1 s at 48. A request ahead by
  // no more than this is reached by decoding on.
  const double seek_distance = std::max(24.0 * frame_duration, 1.0);
  double position = -1.0;  // clip time of the last decoded frame; negative: none
  uint64_t previous_generation = 0;
  LastPlayState previous_playing = LastPlayState::None;
  double previous_time = -1.0;
  bool input_ended = false;  // end of input met since the last seek

  const libav::VideoDecoder::FrameSink sink = [&](AVFrame* decoded) -> Result<void> {
    auto frame = decoder->to_system_memory(decoded, shared.transfer_ns);
    if (!frame) return make_error(frame.error());
    // Without any timestamp the frame is placed one frame duration after the previous one, so the
    // position still advances.
    const int64_t stamp = (*frame)->best_effort_timestamp != AV_NOPTS_VALUE ? (*frame)->best_effort_timestamp : (*frame)->pts;
    const double seconds = stamp != AV_NOPTS_VALUE ? input->seconds_of(stamp) : position + frame_duration;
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

    // Decoding on is not enough for the first request, a new generation, a jump too far ahead, a
    // step back of more than one frame, or play after pause.
    const bool seek = position < 0 || request->generation != previous_generation ||
                      t - position > seek_distance || (previous_time >= 0 && t + frame_duration < previous_time) ||
                      (request->playing && previous_playing == LastPlayState::Paused);
    if (seek) {
      if (auto sought = input->seek(t); !sought) return sought;
      decoder->flush();
      ++shared.seek_count;
      // One frame before the target, so that a first frame without a timestamp lands on t itself.
      position = t - frame_duration;
      input_ended = false;
    }

    bool reached_end = false;
    while (!input_ended && !reached_end) {
      if (shared.stop) return {};
      if (input->read(packet.get()) < 0) {
        // End of input, or a read error that retrying would only repeat.
        input_ended = true;
        break;
      }
      if (packet->stream_index == input->stream_index()) {
        auto decoded = decoder->decode_packet(packet.get(), sink);
        // Released before the result is checked, so the packet's data is let go on the error path
        // too.
        av_packet_unref(packet.get());
        if (!decoded) return decoded;
        // Generation 0 and paused requests never report ready. The others do once the last frame
        // lies within one frame duration of t, or past it.
        if (request->generation != 0 && request->playing && t <= position + frame_duration) {
          shared.ready_generation = request->generation;
        }
        // With a frame duration of 0.25 and an end of 2.0, a frame at 1.75 is enough, since it is
        // shown until 2.0.
        reached_end = request->end <= position + frame_duration;
      } else {
        av_packet_unref(packet.get());
      }
    }
    previous_playing = request->playing ? LastPlayState::Playing : LastPlayState::Paused;
    previous_generation = request->generation;
    previous_time = t;
    // While playing, frames held inside the decoder wait for more input; a
    // paused clip at its end gets them now.
    if (input_ended && !reached_end && !request->playing) {
      if (auto drained = decoder->drain(sink); !drained) return drained;
    }
    if (shared.stop) return {};
  }
}

void libav_decoder_worker(LibavShared& shared, LibavDecoderConfig config) {
  pthread_setname_np(pthread_self(), kWorkerThreadName);
  // An exception that leaves a thread's function ends the whole process, so none may pass this
  // point.
  try {
    if (auto run = run_libav_decoder(shared, config); !run) {
      std::lock_guard lock(shared.error_mutex);
      shared.terminal_error = run.error();
    }
  } catch (...) {
    // A failing worker leaves the frames it made; nothing is stored.
  }
}

}  // namespace qiro
