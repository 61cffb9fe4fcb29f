#include "native_engine/native_bake_commands.h"

#include <span>

#include "lib/bake/bake_folder.h"
#include "lib/bake/streaming_encoder.h"
#include "lib/media_tools/locate_media_tool.h"
#include "native_engine/bake_frame.h"
#include "native_engine/engine_commands.h"
#include "native_engine/gpu_engine_services.h"
#include "native_engine/render_loop.h"

namespace qiro {

Result<std::string> start_native_output_bake(webview::Host& app, NativeOutputBakeStartRequest request,
                                             NativeEngineState& state, OutputBakeProcesses& processes) {
  auto engine = lock_native_engine(state, "starting native bake");
  // A refused start leaves the live timeline as it is.
  if (auto checked = bake::check_output_bake_encoder_start(app, request.directory, request.width, request.height,
                                                          request.fps, processes);
      !checked) {
    return make_error(checked.error());
  }
  if (!engine->has_value()) {
    auto made = create_native_engine(app.native_display_name(), locate_media_tool(app, "ffmpeg"), state.diagnostics,
                                     state.requested_cache_budget->load());
    if (!made) return make_error(made.error());
    engine->emplace(std::move(made.value()));
  }
  auto window = app.find_window("main");
  if (!window) return make_error("native bake requires the main application window");
  // On the main thread the window answers its size at once.
  auto size = window->inner_size();
  if (!size) return make_error(size.error());
  if (auto installed = install_bake_renderer(**engine, std::move(window), {size->width, size->height}); !installed) {
    return make_error(installed.error());
  }
  apply_bake_timeline(**engine, std::move(request.timelineState));
  return bake::spawn_output_bake_encoder(app, request.directory, std::move(request.outputId), request.width,
                                         request.height, request.fps, processes);
}

Result<std::monostate> render_native_output_bake_frame(webview::Host& app, std::string directory,
                                                       std::string output_id, uint32_t width, uint32_t height,
                                                       int64_t frame_index, double target_time,
                                                       std::optional<NativeTimelineState> timeline_state,
                                                       NativeEngineState& state, OutputBakeProcesses& processes) {
  auto engine = lock_native_engine(state, "rendering native bake frame");
  if (!engine->has_value()) return make_error("native renderer is not initialized");
  auto frame = render_bake_frame(**engine, read_window_sizes(*state.renderer_windows), output_id, width, height,
                                 frame_index, target_time, std::move(timeline_state));
  if (!frame) return make_error(frame.error());

  // The folder is resolved only now, the engine lock still held.
  auto folder = bake::resolve_output_bake_path(app, directory);
  if (!folder) return make_error(folder.error());
  auto encoder = bake::running_encoder(processes, bake::path_display_text(*folder));
  if (!encoder) return make_error(encoder.error());
  if (frame->size() != (*encoder)->frame_bytes) {
    return make_error("native output bake frame size mismatch: expected " + std::to_string((*encoder)->frame_bytes) +
                      ", got " + std::to_string(frame->size()));
  }
  if (auto written = write_encoder_frame(**encoder, std::span(*frame), "failed to write native output bake frame: ");
      !written) {
    return make_error(written.error());
  }
  return std::monostate{};
}

}  // namespace qiro
