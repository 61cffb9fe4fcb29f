/*
 * Renders single bake frames by putting a scene into bake mode and running one render tick on it.
 * Scenes of running bakes are kept in `engine.bakes` by folder, from begin_bake_scene until one of
 * the end functions drops them; a folder without one gets a scene that lasts for a single call.
 * The request goes to the tick through `engine.bake_request`, and the pixels come back through
 * `engine.bake_frame`.
 */
#include "native_engine/bake_frame.h"

#include <cmath>

#include "native_engine/native_engine.h"

namespace qiro {
namespace {

// A poisoned diagnostics record only misses its count; the state is in place.
void apply_quietly(NativeEngine& engine, EngineScene& scene, NativeTimelineState state) {
  try {
    apply_native_timeline(engine, scene, std::move(state));
  } catch (const std::runtime_error&) {
  }
}

}  // namespace

Result<void> install_bake_renderer(NativeEngine& engine, std::shared_ptr<webview::Window> main_window,
                                   compositor::WindowSize size) {
  // A later call keeps the first renderer and ignores its own window and size.
  if (engine.renderers.contains(kBakeRendererLabel)) return {};
  auto renderer = engine.services->make_bake_renderer(std::move(main_window), size);
  if (!renderer) return make_error(renderer.error());
  engine.renderers.emplace(kBakeRendererLabel, std::move(renderer.value()));
  return {};
}

void begin_bake_scene(NativeEngine& engine, const std::string& folder, NativeTimelineState state, uint64_t number) {
  // Erased first because emplace would keep an existing entry, and with it the old bake's scene.
  engine.bakes.erase(folder);
  EngineScene& scene = engine.bakes.emplace(folder, EngineScene(empty_native_timeline(), EngineClock::now())).first->second;
  scene.bake_number = number;
  apply_quietly(engine, scene, std::move(state));
}

void end_bake_scene(NativeEngine& engine, const std::string& folder, std::optional<uint64_t> started_by) {
  auto found = engine.bakes.find(folder);
  // The number protects a newer bake from a late end: with bake 7 running, `started_by` 5 leaves
  // it alone and 7 drops it. Without a number the scene goes regardless.
  if (found != engine.bakes.end() && (!started_by || found->second.bake_number <= *started_by)) engine.bakes.erase(found);
}

void end_bake_scenes(NativeEngine& engine, uint64_t started_by) {
  std::erase_if(engine.bakes, [&](const auto& entry) { return entry.second.bake_number <= started_by; });
}

Result<std::vector<uint8_t>> render_bake_frame(NativeEngine& engine, const WindowSizes& sizes,
                                               const std::string& folder, const std::string& output_id,
                                               uint32_t width, uint32_t height, int64_t frame_index,
                                               double target_time, std::optional<NativeTimelineState> frame_state) {
  if (!std::isfinite(target_time) || frame_index < 0) return make_error("invalid native bake frame token");

  // Declared out here because `scene` may refer into it until the function returns.
  std::optional<EngineScene> single_frame;
  auto running = engine.bakes.find(folder);
  EngineScene& scene = running != engine.bakes.end()
                           ? running->second
                           : single_frame.emplace(frame_state ? empty_native_timeline() : engine.live.timeline,
                                                  EngineClock::now());
  // The scene's own timeline is copied, not moved, so the scene stays whole until the new state is
  // applied.
  NativeTimelineState state = frame_state ? std::move(*frame_state) : scene.timeline;
  state.currentTime = target_time;
  state.isPlaying = false;
  state.bakeMode = true;
  state.bakeFrameIndex = frame_index;
  state.bakeTargetTime = target_time;
  apply_quietly(engine, scene, std::move(state));

  engine.bake_request = BakeRequest{output_id, width, height};
  // Cleared so that a frame left from an earlier tick cannot be taken for this one.
  engine.bake_frame.reset();
  Result<void> ticked = native_render_tick(engine, scene, sizes);
  // Withdrawn before the error check, so a failed tick does not leave the request for the next
  // one.
  engine.bake_request.reset();
  if (!ticked) return make_error(ticked.error());
  // A tick can succeed without having drawn the output, which is why an empty frame is an error of
  // its own.
  std::optional<std::vector<uint8_t>> frame = std::exchange(engine.bake_frame, std::nullopt);
  if (!frame) return make_error("native bake did not render an output frame");
  return std::move(*frame);
}

}  // namespace qiro
