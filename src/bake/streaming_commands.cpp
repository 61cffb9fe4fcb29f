/*
 * Turns the page's streaming bake commands into calls on the encoder functions. A start launches
 * ffmpeg, each raw frame finds that encoder again through the folder named in its header, and
 * finish closes the input and answers the video's path.
 */
#include "bake/streaming_commands.h"

#include "bake/bake_folder.h"
#include "bake/streaming_encoder.h"
#include "platform/webview/percent_encoding.h"

namespace qiro::bake {

namespace {

bool is_header_text(const std::string& value) {
  // The unsigned type matters: bytes of UTF-8 text beyond ASCII count as above 126 and are
  // refused, instead of turning negative where char is signed.
  for (unsigned char c : value) {
    if (c != '\t' && (c < 32 || c > 126)) return false;
  }
  return true;
}

}  // namespace

Result<std::string> start_output_bake_encoder(webview::Host& app, std::string directory, std::string output_id,
                                              uint32_t width, uint32_t height, double fps,
                                              std::optional<std::string> pixel_format, OutputBakeProcesses& processes) {
  // A missing pixel format means rgba; an unknown one is refused before the folder is touched.
  auto format = raw_frame_format_named(pixel_format.value_or("rgba"));
  if (!format) return make_error(format.error());
  return spawn_output_bake_encoder(app, directory, std::move(output_id), width, height, fps, processes, *format);
}

Result<std::string> bake_directory_from_headers(const std::map<std::string, std::string>& headers) {
  auto found = headers.find(kBakeDirectoryHeader);
  if (found == headers.end()) return make_error("output bake directory is required");
  if (!is_header_text(found->second)) {
    return make_error("output bake directory header is invalid: failed to convert header to a str");
  }
  auto decoded = webview::percent_decode(found->second);
  return decoded ? std::move(*decoded) : found->second;
}

Result<std::monostate> write_output_bake_raw_frame(webview::Host& app, OutputBakeProcesses& processes,
                                                   webview::RawCommandRequest request) {
  auto directory = bake_directory_from_headers(request.headers);
  if (!directory) return make_error(directory.error());
  auto folder = resolve_output_bake_path(app, *directory);
  if (!folder) return make_error(folder.error());
  // The shared handle keeps the encoder alive through this call even if a cancel takes it out of
  // the table meanwhile.
  auto encoder = running_encoder(processes, path_display_text(*folder));
  if (!encoder) return make_error(encoder.error());

  auto* frame = std::get_if<std::vector<uint8_t>>(&request.payload);
  if (!frame) return make_error("output bake frame must be sent as raw bytes");
  // Raw video has no frame markers, so a wrong size would shift every later frame. At 1920 x 1080,
  // rgba needs 8294400 bytes and yuv420p 3110400.
  if (frame->size() != (*encoder)->frame_bytes) {
    return make_error("output bake raw frame size mismatch: expected " + std::to_string((*encoder)->frame_bytes) +
                      ", got " + std::to_string(frame->size()));
  }
  // Success means the frame was queued; if its write fails, a later frame or the finish answers
  // the error.
  if (auto written = write_encoder_frame(**encoder, std::move(*frame)); !written) {
    return make_error(written.error());
  }
  return std::monostate{};
}

Result<std::string> finish_output_bake_encoder(webview::Host& app, std::string directory,
                                               OutputBakeProcesses& processes) {
  return finish_output_bake_encoding(app, directory, processes);
}

}  // namespace qiro::bake
