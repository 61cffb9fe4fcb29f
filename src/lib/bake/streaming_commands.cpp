/*
 * Bridges the streaming bake commands to the encoder functions, with the caller's process table
 * passed through to each. Only starting does work of its own, turning the format name into a
 * value; finishing and cancelling forward their arguments and answer whatever comes back.
 */
#include "lib/bake/streaming_commands.h"

#include "lib/bake/streaming_encoder.h"

namespace qiro::bake {

Result<std::string> start_output_bake_encoder(webview::Host& app, std::string directory, std::string output_id,
                                              uint32_t width, uint32_t height, double fps,
                                              std::optional<std::string> pixel_format, OutputBakeProcesses& processes) {
  // A missing format counts as "rgba", and a refused name returns before any encoder is spawned.
  auto format = raw_frame_format_named(pixel_format.value_or("rgba"));
  if (!format) return make_error(format.error());
  return spawn_output_bake_encoder(app, directory, std::move(output_id), width, height, fps, processes, *format);
}

Result<std::string> finish_output_bake_encoder(webview::Host& app, std::string directory,
                                               OutputBakeProcesses& processes) {
  return finish_output_bake_encoding(app, directory, processes);
}

Result<bool> cancel_output_bake_encoding(webview::Host& app, std::string directory, OutputBakeProcesses& processes) {
  return cancel_output_bake_process(app, directory, processes);
}

}  // namespace qiro::bake
