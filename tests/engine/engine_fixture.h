/*
 * Builds a NativeEngine on RecordingServices, whose decoders and renderers take their answers from
 * one ServicesRecord and write what they were asked into it. A test keeps its own pointer to the
 * record, sets scripts or failures, lets ticks run and reads the results. Each decoder key has one
 * DecoderScript in the record, which outlives the decoders that use it. A render loop may draw on
 * another thread, so the record and the scripts each have a mutex. The builders at the end make
 * small timelines, and HeldElsewhere and eventually() stage and await what other threads do.
 */
#pragma once
// The engine without media or GPU: scripted decoders, and a compositor that
// records what each renderer was asked to draw.
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <future>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "native_engine/engine_commands.h"
#include "native_engine/native_engine.h"
#include "native_engine/render_tick.h"

namespace qiro::engine_testing {

using namespace std::chrono_literals;

// What one decoder answers; tests change it between ticks.
struct DecoderScript {
  // Guards all the fields below; hold it when changing a script that a running loop may be using.
  std::mutex mutex;
  // When set, frame_at answers this; else the exact frame of t at the clip's rate.
  std::optional<Result<FrameChoice>> answer;
  DecoderDiagnostics diagnostics;
  bool diagnostics_follow_requests = true;  // latestDecodedFrameIndex = the last index asked
  // Handed out as it stands by ready_frame_indices(); asking for frames does not add to it.
  std::vector<std::pair<int64_t, int64_t>> ready;
  struct Request {
    double t, end;
    bool playing;
    uint64_t active, alpha, budget;
  };
  std::vector<Request> requests;
  std::vector<double> frame_queries;
  std::vector<double> exact_frame_waits;  // also in frame_queries
  std::optional<std::string> failure;  // a dead decoder's reason
  // Set when a decoder using this script is destroyed. A later decoder for the same key does not
  // reset it.
  bool dropped = false;
};

class FakeDecoder final : public DecoderBackend {
 public:
  // A clip without a usable frame rate counts as 30 fps, so that index_of has a rate to work with.
  FakeDecoder(const NativeClip& clip, std::shared_ptr<DecoderScript> script)
      : fps_(clip.fps > 0 ? clip.fps : 30.0),
        bytes_(frame_byte_size_of(clip.width, clip.height, native_alpha_mode_has_alpha(clip.alphaMode))),
        script_(std::move(script)) {}
  // Tells the test that the engine has let go of the decoder. The script is shared, so it can
  // still be read afterwards.
  ~FakeDecoder() override {
    std::lock_guard lock(script_->mutex);
    script_->dropped = true;
  }

  void request_window(double t, double end, bool playing, uint64_t active, uint64_t alpha, uint64_t budget) override {
    std::lock_guard lock(script_->mutex);
    script_->requests.push_back({t, end, playing, active, alpha, budget});
    // Makes the decoder look as if it had caught up with the request at once. Turn the flag off to
    // script a decoder that lags behind.
    if (script_->diagnostics_follow_requests) script_->diagnostics.latestDecodedFrameIndex = index_of(t);
  }
  Result<FrameChoice> frame_at(double t) override {
    std::lock_guard lock(script_->mutex);
    script_->frame_queries.push_back(t);
    // A scripted answer replaces everything below, including the frame, and stays in force until
    // the test clears it.
    if (script_->answer) return *script_->answer;
    FrameChoice choice;
    choice.requestedFrameIndex = index_of(t);
    choice.displayedFrameIndex = choice.requestedFrameIndex;
    choice.frame = frame_for(choice.requestedFrameIndex);
    choice.exact = choice.ready = true;
    // Set on every answer, even when the same index is asked for twice in a row.
    choice.changed = true;
    return choice;
  }
  Result<FrameChoice> wait_for_exact_frame(double t) override {
    {
      // The lock ends with this block because frame_at() takes the same mutex, and a std::mutex
      // cannot be locked twice by one thread.
      std::lock_guard lock(script_->mutex);
      script_->exact_frame_waits.push_back(t);
    }
    return frame_at(t);
  }
  uint64_t frame_byte_size() const override { return bytes_; }
  DecoderDiagnostics decoder_diagnostics() const override {
    std::lock_guard lock(script_->mutex);
    return script_->diagnostics;
  }
  std::vector<std::pair<int64_t, int64_t>> ready_frame_indices() const override {
    std::lock_guard lock(script_->mutex);
    return script_->ready;
  }
  std::optional<std::string> failure() const override {
    std::lock_guard lock(script_->mutex);
    return script_->failure;
  }

  // Keeps one frame per index, so asking again gives the frame made the first time and not a new
  // buffer. It takes no lock of its own; frame_at() calls it with the script's mutex held.
  DecodedFrame frame_for(int64_t index) {
    auto& frame = frames_[index];
    if (!frame) frame = FrameBytes::zeroed(bytes_);
    return frame;
  }

 private:
  // Rounds to the nearest frame, so a small floating-point error in t does not pick the frame
  // before. At 30 fps, 0.5 s is frame 15 and 0.999 s (29.97) is frame 30.
  int64_t index_of(double t) const { return static_cast<int64_t>(std::llround(t * fps_)); }
  double fps_;
  uint64_t bytes_;
  std::shared_ptr<DecoderScript> script_;
  std::map<int64_t, DecodedFrame> frames_;
};

// One render_frame call, as the compositor received it.
struct DrawnFrame {
  // The window's label, or empty for a renderer without a window.
  std::string renderer;
  std::string output_id;
  std::vector<std::string> active_clip_ids;
  std::map<std::string, std::pair<DecodedFrame, bool>> frames;  // clip id -> frame, changed
  compositor::WindowSize window_size;
  bool late = false;
  // Lets a test count the loops that draw, by counting distinct threads.
  std::thread::id thread;
  bool bake = false;  // into an offscreen target, read back
};

// Shared between the test and the services of the engines it makes, so it remains readable after
// an engine is gone.
struct ServicesRecord {
  std::mutex mutex;
  std::map<DecoderKey, std::shared_ptr<DecoderScript>> scripts;
  std::vector<DecoderKey> made_decoders;
  std::vector<DrawnFrame> drawn;
  std::vector<std::string> resized;  // "label WxH"
  std::vector<std::string> made_renderers;
  // While set, window renderers and bake renderers both fail with this text.
  std::optional<std::string> renderer_failure;
  std::optional<std::string> bake_failure;
  std::vector<std::string> made_bake_renderers;  // window labels

  // Creates the script on the first request, whoever makes it. A test can therefore prepare the
  // answers before the engine asks for the decoder.
  std::shared_ptr<DecoderScript> script(const DecoderKey& key) {
    std::lock_guard lock(mutex);
    auto& script = scripts[key];
    if (!script) script = std::make_shared<DecoderScript>();
    return script;
  }
  // Answers a copy, so the caller can go through it while a loop keeps adding frames.
  std::vector<DrawnFrame> frames_drawn() {
    std::lock_guard lock(mutex);
    return drawn;
  }
};

class RecordingServices final : public EngineServices {
 public:
  explicit RecordingServices(std::shared_ptr<ServicesRecord> record) : record_(std::move(record)) {}

  std::unique_ptr<DecoderBackend> make_decoder(const NativeClip& clip) override {
    const DecoderKey key = format_decoder_key(clip);
    // script() locks the record itself, so it has to come before the guard on the next line.
    auto script = record_->script(key);
    std::lock_guard lock(record_->mutex);
    record_->made_decoders.push_back(key);
    return std::make_unique<FakeDecoder>(clip, script);
  }
  Result<std::unique_ptr<compositor::NativeRenderer>> make_window_renderer(
      std::shared_ptr<webview::Window> window, const std::optional<webview::NativeWindowHandle>&,
      compositor::WindowSize size) override {
    std::lock_guard lock(record_->mutex);
    // Checked before the label is noted, so made_renderers lists only the renderers that were
    // really handed out.
    if (record_->renderer_failure) return make_error(*record_->renderer_failure);
    record_->made_renderers.push_back(window->label());
    auto renderer = std::make_unique<compositor::NativeRenderer>();
    renderer->surface_configuration.width = size.width;
    renderer->surface_configuration.height = size.height;
    // The layer gets its copy of the window pointer first; the line below moves the original away.
    renderer->native_layer = compositor::NativeLayerShown(window);
    renderer->window = std::move(window);
    return renderer;
  }
  // The GPU layer's own limit.
  uint32_t max_texture_dimension() const override { return 16384; }
  void resize_surface(compositor::NativeRenderer& renderer, uint32_t width, uint32_t height) override {
    std::lock_guard lock(record_->mutex);
    // Notes the request and leaves the renderer's own configuration as it was.
    record_->resized.push_back(renderer.window->label() + " " + std::to_string(width) + "x" + std::to_string(height));
  }
  Result<std::unique_ptr<compositor::NativeRenderer>> make_bake_renderer(std::shared_ptr<webview::Window> window,
                                                                         compositor::WindowSize size) override {
    std::lock_guard lock(record_->mutex);
    if (record_->renderer_failure) return make_error(*record_->renderer_failure);
    // Kept in a list of its own, so bakes do not disturb the counts of window renderers. A bake
    // renderer also gets no native layer.
    record_->made_bake_renderers.push_back(window->label());
    auto renderer = std::make_unique<compositor::NativeRenderer>();
    renderer->surface_configuration.width = size.width;
    renderer->surface_configuration.height = size.height;
    renderer->window = std::move(window);
    return renderer;
  }
  // Bytes of the target's size whose first one is the frame's draw number
  // in this record.
  Result<std::vector<uint8_t>> render_bake_frame(compositor::NativeRenderer& renderer,
                                                 const compositor::FrameInputs& inputs, uint32_t width,
                                                 uint32_t height) override {
    if (record_->bake_failure) return make_error(*record_->bake_failure);
    (void)render_frame(renderer, inputs);
    // render_frame() has locked and released this mutex by now. The frame it added is the last
    // one, and it is marked as a bake after the fact.
    std::lock_guard lock(record_->mutex);
    record_->drawn.back().bake = true;
    // Four bytes per pixel. Widening the width first keeps the product from being computed in 32
    // bits.
    std::vector<uint8_t> pixels(size_t{width} * height * 4, 0);
    // Draw numbers start at 1 and include window frames. The value is one byte, so the 256th draw
    // gives 0. A target of size zero has no first byte to set.
    if (!pixels.empty()) pixels[0] = static_cast<uint8_t>(record_->drawn.size());
    return pixels;
  }
  Result<compositor::FrameTimings> render_frame(compositor::NativeRenderer& renderer,
                                                const compositor::FrameInputs& inputs) override {
    // Filled in before the lock is taken, so the mutex is held just for the push.
    DrawnFrame drawn;
    drawn.renderer = renderer.window ? renderer.window->label() : "";
    drawn.output_id = inputs.output.id;
    for (const NativeClip& clip : inputs.active_clips) drawn.active_clip_ids.push_back(clip.id);
    for (const auto& [id, frame] : inputs.clip_frames) drawn.frames[id] = {frame.frame, frame.changed};
    drawn.window_size = inputs.window_size;
    drawn.late = inputs.late;
    drawn.thread = std::this_thread::get_id();
    std::lock_guard lock(record_->mutex);
    record_->drawn.push_back(std::move(drawn));
    compositor::FrameTimings timings;
    // Fixed timings, 1 ms for the upload and 2 ms for the render, so that figures derived from
    // them can be predicted.
    timings.upload = compositor::Milliseconds(1);
    timings.render = compositor::Milliseconds(2);
    timings.presented = true;
    return timings;
  }

 private:
  std::shared_ptr<ServicesRecord> record_;
};

// The engine owns its services but shares the record with the caller. Pass now to start the engine
// at a chosen time instead of the real clock.
inline NativeEngine make_recording_engine(const std::shared_ptr<ServicesRecord>& record, DiagnosticsHandle diagnostics,
                                          uint64_t budget = 1ULL << 30,
                                          EngineClock::time_point now = EngineClock::now()) {
  return NativeEngine(std::make_unique<RecordingServices>(record), std::move(diagnostics), budget, now);
}

inline NativeQuad full_quad() { return {{0, 0}, {1, 0}, {1, 1}, {0, 1}}; }

// A small 8x4 clip. Its sequence id is the one timeline_of() declares; change the two together or
// the clips belong to no sequence of the timeline.
inline NativeClip video_clip(const std::string& id, const std::string& path, double start, double duration,
                             double fps = 30.0, NativeAlphaMode alpha = NativeAlphaMode::None) {
  NativeClip clip;
  clip.id = id;
  clip.sequenceId = "seq";
  clip.path = path;
  clip.start = start;
  clip.duration = duration;
  clip.opacity = 1.0f;
  clip.isVideo = true;
  clip.width = 8;
  clip.height = 4;
  clip.fps = fps;
  clip.alphaMode = alpha;
  clip.transform = full_quad();
  return clip;
}

inline NativeOutput output_on(const std::string& id, std::optional<std::string> display, bool enabled = true) {
  NativeOutput output;
  output.id = id;
  output.displayId = std::move(display);
  output.aspectRatio = 16.0 / 9.0;
  output.transform = full_quad();
  output.enabled = enabled;
  return output;
}

// Ready to draw as it stands: one 1920x1080 sequence, which is also the fallback, and one enabled
// output. Tests that need other outputs replace the list afterwards.
inline NativeTimelineState timeline_of(std::vector<NativeClip> clips, double time = 0.0, bool playing = false) {
  NativeTimelineState state = empty_native_timeline();
  state.clips = std::move(clips);
  state.currentTime = time;
  state.isPlaying = playing;
  state.sequences.push_back({"seq", 1920, 1080, 1920, 1080});
  state.fallbackSequenceId = "seq";
  state.outputs.push_back(output_on("out", "0:0:1920x1080"));
  return state;
}

// Holds a lock on a thread of its own for the object's life, as a render
// tick would (trying a mutex that this thread holds is undefined).
class HeldElsewhere {
 public:
  template <class Lock>
  explicit HeldElsewhere(Lock& lock) {
    std::promise<void> taken;
    // The thread refers to the local promise, which the constructor keeps alive by waiting for it
    // below.
    holder_ = std::thread([this, &lock, &taken] {
      auto guard = lock.lock();
      taken.set_value();
      std::unique_lock wait(mutex_);
      // The predicate covers a release that comes before this wait begins, as well as a wake-up
      // without cause.
      released_.wait(wait, [&] { return release_; });
    });
    // Returns once the lock is really taken, so the code after the declaration can count on
    // finding it held.
    taken.get_future().wait();
  }
  ~HeldElsewhere() {
    {
      std::lock_guard lock(mutex_);
      release_ = true;
    }
    released_.notify_all();
    // Joining makes sure that the lock is free when the scope ends, and that the thread no longer
    // uses these members when they are destroyed.
    holder_.join();
  }

 private:
  std::mutex mutex_;
  std::condition_variable released_;
  bool release_ = false;
  std::thread holder_;
};

// Waits for a condition another thread brings about; fails after 10 s.
inline bool eventually(const std::function<bool()>& condition, std::chrono::milliseconds limit = 10s) {
  const auto end = std::chrono::steady_clock::now() + limit;
  // The condition is tried first, so one that already holds costs no wait. It runs on the caller's
  // thread, and locks it takes are released again before the sleep, which gives the other thread
  // its turn.
  while (!condition()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(2ms);
  }
  return true;
}

}  // namespace qiro::engine_testing
