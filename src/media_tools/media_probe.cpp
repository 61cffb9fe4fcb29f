/*
 * Builds the argument lists for ffprobe and ffmpeg and turns one finished run into an answer:
 * parsed JSON for the metadata, a bool for alpha. Both probes check the source before a process is
 * started and then wait for the tool on the calling thread. A non-zero exit is an error for the
 * metadata probe but a plain "no" for the alpha test.
 */
#include "media_tools/media_probe.h"

#include "media_tools/media_source.h"
#include "media_tools/run_media_tool.h"

namespace qiro {

std::vector<std::string> media_metadata_args(const std::string& source_path) {
  return {"-v", "error", "-print_format", "json", "-show_format", "-show_streams", ffmpeg_input_path(source_path)};
}

std::vector<std::string> alpha_probe_args(const std::string& source_path, bool force_libvpx_vp9) {
  std::vector<std::string> args{"-v", "error", "-nostdin"};
  // Has to come before -i: ffmpeg applies an option to the next file named, so after the input it
  // would pick an encoder for the output instead.
  if (force_libvpx_vp9) args.insert(args.end(), {"-c:v", "libvpx-vp9"});
  args.insert(args.end(), {"-i", ffmpeg_input_path(source_path), "-vf", "alphaextract", "-frames:v", "1", "-f",
                           "null", "-"});
  return args;
}

Result<nlohmann::json> probe_media_metadata(const std::filesystem::path& ffprobe, const std::string& source_path) {
  if (auto checked = check_media_source(source_path); !checked) return make_error(checked.error());
  auto report = run_media_tool("ffprobe", ffprobe, media_metadata_args(source_path), kProbeTimeLimit);
  if (!report) return make_error(report.error());
  try {
    return nlohmann::json::parse(*report);
  } catch (const nlohmann::json::exception& error) {
    return make_error(error.what());
  }
}

Result<bool> detect_alpha_frame(const std::filesystem::path& ffmpeg, const std::string& source_path) {
  if (auto checked = check_media_source(source_path); !checked) return make_error(checked.error());
  const auto probe = [&](bool force_libvpx_vp9) -> Result<bool> {
    auto run =
        run_media_tool_captured("ffmpeg", ffmpeg, alpha_probe_args(source_path, force_libvpx_vp9), kProbeTimeLimit);
    if (!run) return make_error(run.error());
    // The exit status is the answer, so a missing or undecodable file also gives false, not an
    // error.
    return run->status.success();
  };
  // The default VP9 decoder never extracts WebM alpha: libvpx's answer is final.
  return probe(has_webm_extension(source_path));
}

}  // namespace qiro
