/*
 * Joins the engine and the bake encoders, which are both looked up by the display text of the
 * resolved bake folder. A start locks the engine, makes what is missing in it, spawns the encoder
 * and hands the timeline over as a numbered scene. Each frame call then renders from the engine
 * and writes the bytes to that folder's encoder. Finish and cancel end the scene first and settle
 * the encoder after it. Starts and endings share one counter, so an ending that runs late can tell
 * older scenes from newer ones.
 */
#include "native_engine/native_bake_commands.h"

#include "bake/bake_folder.h"
#include "bake/streaming_encoder.h"
#include "media_tools/locate_media_tool.h"
#include "native_engine/bake_frame.h"
#include "native_engine/engine_commands.h"
#include "native_engine/gpu_engine_services.h"
#include "native_engine/render_loop.h"

namespace qiro {

namespace {

// The table key of a bake folder; empty for one that does not resolve, which
// has no bake.
std::string bake_folder_key(webview::Host& app, const std::string& directory) {
  auto folder = bake::resolve_output_bake_path(app, directory);
  return folder ? bake::path_display_text(*folder) : std::string();
}

// Never waits for the engine lock (the main thread must not wait behind a
// slow tick): a busy engine drops the scene once its tick is done, and never
// the scene of a start that came after this end.
void end_native_bake(webview::Host& app, const std::string& directory, NativeEngineState& state) {
  const std::string folder = bake_folder_key(app, directory);
  // Without a key there is no scene to end; the callers still go on to their encoder step and
  // return its answer.
  if (folder.empty()) return;
  // Read now and not inside the lambda, which may run after a later start has raised the count.
  // With the count at 3 this ending carries 3, and a start that follows numbers its scene 4.
  const uint64_t started_by = state.bake_starts->load();
  with_engine_now_or_soon(state, "ending native bake",
                          [folder, started_by](NativeEngine& engine) { end_bake_scene(engine, folder, started_by); });
}

}  // namespace

Result<std::string> start_native_output_bake(webview::Host& app, NativeOutputBakeStartRequest request,
                                             NativeEngineState& state, OutputBakeProcesses& processes) {
  // The guard lives until the return, so no other holder of the engine lock sees the engine half
  // set up.
  auto engine = lock_native_engine(state, "starting native bake");
  // Every check comes before the first change.
  auto folder = bake::check_output_bake_encoder_start(app, request.directory, request.width, request.height,
                                                      request.fps, processes);
  if (!folder) return make_error(folder.error());
  auto window = app.find_window("main");
  if (!window) return make_error("native bake requires the main application window");
  // On the main thread the window answers its size at once.
  auto size = window->inner_size();
  if (!size) return make_error(size.error());

  const bool made_engine = !engine->has_value();
  if (made_engine) {
    // The engine is put in place only once it is made, so a failure here has nothing to undo.
    auto made = create_native_engine(app.native_display_name(), locate_media_tool(app, "ffmpeg"), state.diagnostics,
                                     state.requested_cache_budget->load());
    if (!made) return make_error(made.error());
    engine->emplace(std::move(made.value()));
  }
  // An earlier start may have left this renderer in the engine; a refusal must then leave it in
  // the map.
  const bool had_bake_renderer = (*engine)->renderers.contains(kBakeRendererLabel);
  // Takes back what this start added.
  auto refuse = [&](std::string error) -> Result<std::string> {
    // Dropping a whole engine takes its renderers along, so only an engine that was there before
    // needs the single erase.
    if (made_engine) {
      engine->reset();
    } else if (!had_bake_renderer) {
      (*engine)->renderers.erase(kBakeRendererLabel);
    }
    return make_error(std::move(error));
  };
  if (auto installed = install_bake_renderer(**engine, std::move(window), {size->width, size->height}); !installed) {
    return refuse(installed.error());
  }
  // Spawned after the renderer is in, so a failed install leaves no encoder process behind.
  auto output = bake::spawn_output_bake_encoder(app, request.directory, std::move(request.outputId), request.width,
                                                request.height, request.fps, processes);
  if (!output) return refuse(output.error());
  // Comes last because no later step can fail, which is why refuse has no scene to remove. The
  // count goes up under the engine lock, and only for a start that got this far.
  begin_bake_scene(**engine, *folder, std::move(request.timelineState), ++*state.bake_starts);
  return output;
}

Result<std::monostate> render_native_output_bake_frame(webview::Host& app, std::string directory,
                                                       std::string output_id, uint32_t width, uint32_t height,
                                                       int64_t frame_index, double target_time,
                                                       std::optional<NativeTimelineState> timeline_state,
                                                       NativeEngineState& state, OutputBakeProcesses& processes) {
  auto engine = lock_native_engine(state, "rendering native bake frame");
  if (!engine->has_value()) return make_error("native renderer is not initialized");
  // A folder that does not resolve has no bake; that is answered only after the render.
  auto folder = bake::resolve_output_bake_path(app, directory);
  const std::string key = folder ? bake::path_display_text(*folder) : std::string();
  auto frame = render_bake_frame(**engine, read_window_sizes(*state.renderer_windows), key, output_id, width, height,
                                 frame_index, target_time, std::move(timeline_state));
  // When both the render and the folder fail, the caller gets the render's error.
  if (!frame) return make_error(frame.error());
  if (!folder) return make_error(folder.error());
  auto encoder = bake::running_encoder(processes, key);
  if (!encoder) return make_error(encoder.error());
  // Checked before any byte is written. A 1280 x 720 RGBA frame is 3686400 bytes, so an encoder
  // whose frame_bytes is 8294400 is not given it.
  if (frame->size() != (*encoder)->frame_bytes) {
    return make_error("native output bake frame size mismatch: expected " + std::to_string((*encoder)->frame_bytes) +
                      ", got " + std::to_string(frame->size()));
  }
  if (auto written = write_encoder_frame(**encoder, std::move(*frame), "failed to write native output bake frame: ");
      !written) {
    return make_error(written.error());
  }
  return std::monostate{};
}

Result<std::string> finish_native_output_bake(webview::Host& app, std::string directory, NativeEngineState& state,
                                              OutputBakeProcesses& processes) {
  // With a busy engine the scene may still be there when the encoder is finished; the answer comes
  // from the encoder alone.
  end_native_bake(app, directory, state);
  return bake::finish_output_bake_encoding(app, directory, processes);
}

Result<bool> cancel_native_output_bake(webview::Host& app, std::string directory, NativeEngineState& state,
                                       OutputBakeProcesses& processes) {
  end_native_bake(app, directory, state);
  return bake::cancel_output_bake_process(app, directory, processes);
}

void end_every_bake(webview::Host& app, NativeEngineState& state, OutputBakeProcesses& processes) {
  const uint64_t started_by = state.bake_starts->load();
  with_engine_now_or_soon(state, "ending every bake",
                          [started_by](NativeEngine& engine) { end_bake_scenes(engine, started_by); });
  // The names are copied out and each lock is let go before the cancels, which get the same
  // processes: no table is being walked or held while they work.
  std::vector<std::string> folders;
  if (auto encoders = processes.encoders.lock(); !encoders.poisoned()) {
    for (const auto& [folder, encoder] : *encoders) folders.push_back(folder);
  }
  if (auto encodes = processes.frame_encodes.lock(); !encodes.poisoned()) {
    for (const auto& [folder, encode] : *encodes) folders.push_back(folder);
  }
  // A folder found in both tables comes up twice. Answers are dropped, so a refusal for one folder
  // does not keep the others from being cancelled.
  for (const std::string& folder : folders) (void)bake::cancel_output_bake_process(app, folder, processes);
}

}  // namespace qiro
