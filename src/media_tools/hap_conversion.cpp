/*
 * Turns a source video into a HAP file in the cache folder, or answers the file that is already
 * there. transcode_to_hap checks the source, prepares the folder and computes the name, and only
 * when no such file exists probes the colours, builds the arguments and leaves the run to
 * encode_to_file. Since the source's write time is part of the name, an edited source is converted
 * anew.
 */
#include "media_tools/hap_conversion.h"

#include <system_error>

#include "media_tools/cache_file_names.h"
#include "media_tools/cache_folders.h"
#include "media_tools/encode_to_file.h"
#include "media_tools/media_source.h"

namespace qiro {

namespace fs = std::filesystem;

std::string hap_format_for(const std::string& target_kind) {
  return target_kind == "hap-alpha" ? "hap_alpha" : "hap";
}

std::vector<std::string> hap_args(const std::string& source_path, const std::string& target_kind,
                                  const ColourDescription& source_colour) {
  const std::string reading = scale_reading(source_colour);
  // Rounds each side up, so 1918 x 1080 becomes 1920 x 1080. For a BT.709 limited source
  // ":in_color_matrix=bt709:in_range=tv" follows; for RGB nothing may follow, not even the colon.
  const std::string filter = std::string(kHapScaleFilter) + (reading.empty() ? "" : ":" + reading);
  std::vector<std::string> args{"-y", "-nostdin"};
  // Placed before "-i", so it selects the decoder. ffmpeg's built-in VP9 decoder drops the alpha
  // plane of WebM files, while libvpx-vp9 keeps it. The later "-c:v" belongs to the output and
  // selects the encoder.
  if (target_kind == "hap-alpha" && has_webm_extension(source_path)) {
    args.insert(args.end(), {"-c:v", "libvpx-vp9"});
  }
  args.insert(args.end(), {"-i", ffmpeg_input_path(source_path), "-vf", filter, "-c:v", "hap", "-format",
                           hap_format_for(target_kind), "-an"});
  return args;
}

Result<std::string> transcode_to_hap(const fs::path& ffmpeg, const Result<fs::path>& hap_dir,
                                     const std::string& source_path, const std::string& target_kind,
                                     process::RunStopper* stopper) {
  if (auto checked = check_media_source(source_path); !checked) return make_error(checked.error());
  if (!file_info_readable(source_path)) return make_error("source video does not exist");
  std::error_code error;
  if (!hap_dir) return make_error(hap_dir.error());
  if (auto created = create_folder(*hap_dir); !created) return make_error(created.error());

  const fs::path out = *hap_dir / hap_file_name(source_path, file_write_time_ticks(source_path), target_kind);
  // A file under this name counts as finished, because encode_to_file puts it there only after its
  // checks. If the lookup itself fails, exists answers false and the encode goes ahead.
  if (fs::exists(out, error)) return out.string();

  return encode_to_file({.program = ffmpeg,
                         .args = hap_args(source_path, target_kind,
                                          probe_colour_description(ffmpeg_input_path(source_path))),
                         .container = "mov",
                         .final_path = out,
                         .not_unicode_error = "output path is not valid unicode",
                         .stopper = stopper,
                         .stopped_error = kHapCancelledText});
}

}  // namespace qiro
