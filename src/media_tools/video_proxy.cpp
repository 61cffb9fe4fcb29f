/*
 * Makes, finds and deletes smaller copies of source videos in a cache folder. Transcoding and
 * lookup build a file's name from the same inputs: source path, kind, height and the source's
 * write time. The cache therefore needs no index, and whether a file exists under that name is the
 * whole test for a hit. Failures come back as error results, and deletion is held to paths inside
 * the cache folder.
 */
#include "media_tools/video_proxy.h"

#include <system_error>

#include "media_tools/cache_file_names.h"
#include "media_tools/cache_folders.h"
#include "media_tools/encode_to_file.h"
#include "media_tools/media_source.h"
#include "platform/system/os_error.h"
#include "platform/system/path_containment.h"
#include "platform/system/paths.h"

namespace qiro {

namespace fs = std::filesystem;

nlohmann::ordered_json to_ordered_json(const ExistingVideoProxy& proxy) {
  return nlohmann::ordered_json{{"maxHeight", proxy.max_height}, {"path", proxy.path}};
}

// The width of -2 makes ffmpeg follow the aspect ratio and round to an even number, which 4:2:0
// pictures need, and the min() keeps a source from being enlarged. With max_height 480, a
// 1920x1080 source becomes 854x480, while one 360 high stays 360 high.
std::vector<std::string> video_proxy_args(const std::string& source_path, uint32_t max_height, VideoProxyKind kind,
                                          const ColourDescription& source_colour) {
  ColourDescription colour = source_colour.rgb ? compositor_colour() : source_colour;
  colour.full_range = false;
  // Taken from `source_colour`, not `colour`: the scaler must be told the range the input really
  // has, and `colour` has just been set to limited.
  const std::string reading = scale_reading(source_colour);
  // The backslash keeps the comma from ending the filter for ffmpeg's parser.
  const std::string filter = "scale=-2:min(" + std::to_string(max_height) + "\\,ih):" +
                             (reading.empty() ? "" : reading + ":") + scale_writing(colour);
  const auto tags = colour_tag_arguments(colour);
  const VideoProxyFormat& format = video_proxy_format(kind);
  const std::string input = ffmpeg_input_path(source_path);
  std::vector<std::string> args{"-y", "-nostdin"};
  if (kind == VideoProxyKind::Alpha || kind == VideoProxyKind::EditorAlpha) {
    // Before -i, -c:v picks the decoder. ffmpeg's own VP9 decoder drops the alpha plane of a WebM,
    // libvpx keeps it.
    if (has_webm_extension(source_path)) args.insert(args.end(), {"-c:v", "libvpx-vp9"});
    // After -i, the same option picks the encoder. libvpx cannot encode transparency with
    // alternate reference frames, so they are turned off.
    args.insert(args.end(), {"-i", input, "-an", "-vf", filter, "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p",
                             "-auto-alt-ref", "0", "-deadline", "realtime", "-cpu-used", "4"});
    args.insert(args.end(), tags.begin(), tags.end());
    return args;
  }
  const bool editor = kind == VideoProxyKind::EditorStandard;
  // A higher value means a smaller, coarser file. The editor kind gets 38 at any height; otherwise
  // 240 gives 36 and 241 gives 34.
  const char* crf = editor ? "38" : max_height <= 240 ? "36" : "34";
  // Used as both the longest and the shortest keyframe distance, with scene cuts ignored, so
  // keyframes fall at a fixed beat. At 6, a seek decodes at most five frames before the wanted
  // one.
  const char* gop = editor ? "6" : "30";
  args.insert(args.end(), {"-i", input, "-an", "-vf", filter, "-c:v", std::string(format.encoder), "-preset",
                           "ultrafast", "-crf", crf, "-g", gop, "-keyint_min", gop, "-sc_threshold", "0", "-pix_fmt",
                           "yuv420p"});
  args.insert(args.end(), tags.begin(), tags.end());
  if (editor) {
    args.insert(args.end(), {"-deadline", "realtime", "-cpu-used", "4"});
  } else {
    // Moves the file's index to the front, so playback can begin before the whole file is read.
    args.insert(args.end(), {"-movflags", "+faststart"});
  }
  return args;
}

Result<std::string> transcode_video_proxy(const fs::path& ffmpeg, const Result<fs::path>& proxy_dir,
                                          const std::string& source_path, uint32_t max_height, VideoProxyKind kind,
                                          process::RunStopper* stopper) {
  if (auto checked = check_media_source(source_path); !checked) return make_error(checked.error());
  if (!file_info_readable(source_path)) return make_error("source video does not exist");
  std::error_code error;
  if (!proxy_dir) return make_error(proxy_dir.error());
  if (auto created = create_folder(*proxy_dir); !created) return make_error(created.error());

  // The write time is part of the name, so a source saved again does not pick up the proxy of its
  // earlier content.
  const fs::path out =
      *proxy_dir / proxy_file_name(source_path, kind, max_height, file_write_time_ticks(source_path));
  // Existence alone counts as a finished proxy, so an incomplete encode must not appear under this
  // name. The colour probe below runs only when an encode is needed.
  if (fs::exists(out, error)) return out.string();

  return encode_to_file({.program = ffmpeg,
                         .args = video_proxy_args(source_path, max_height, kind,
                                                  probe_colour_description(ffmpeg_input_path(source_path))),
                         .container = video_proxy_format(kind).container,
                         .final_path = out,
                         .not_unicode_error = "proxy path is not valid unicode",
                         .stopper = stopper,
                         .stopped_error = kVideoProxyCancelledText});
}

Result<std::vector<ExistingVideoProxy>> find_existing_proxies(const Result<fs::path>& proxy_dir,
                                                              const std::string& source_path,
                                                              const std::vector<uint32_t>& max_heights,
                                                              VideoProxyKind kind) {
  if (auto usable = paths::check_path_text(source_path); !usable) return make_error(usable.error());
  std::error_code error;
  if (!fs::is_regular_file(source_path, error)) return make_error("source video does not exist");
  if (!proxy_dir) return make_error(proxy_dir.error());
  std::vector<ExistingVideoProxy> found;
  // No folder means that no proxy was made yet: an empty list, not an error.
  if (!fs::is_directory(*proxy_dir, error)) return found;
  const auto write_time = file_write_time_ticks(source_path);
  for (uint32_t height : max_heights) {
    // Must be built from the same values as in transcode_video_proxy, or existing proxies would
    // not be found.
    const fs::path candidate = *proxy_dir / proxy_file_name(source_path, kind, height, write_time);
    if (fs::is_regular_file(candidate, error)) found.push_back({height, candidate.string()});
  }
  return found;
}

// Both paths are made canonical before they are compared, so a link or a ".." cannot make an
// outside file look like an inside one. A file that vanishes just before the removal still counts
// as deleted, because fs::remove then answers false without an error.
Result<std::monostate> delete_proxy_file(const fs::path& proxy_dir, const std::string& proxy_path) {
  if (auto usable = paths::check_path_text(proxy_path); !usable) return make_error(usable.error());
  // Nothing there to delete, even before the first proxy made the cache folder.
  if (!file_info_readable(proxy_path)) return std::monostate{};
  auto root = canonical_path(proxy_dir);
  if (!root) return make_error("failed to resolve proxy cache dir: " + root.error());
  std::error_code error;
  auto target = canonical_path(proxy_path);
  if (!target) return make_error("failed to resolve proxy path: " + target.error());
  if (!is_path_inside(*target, *root)) return make_error("proxy path is outside the proxy cache");
  // fs::remove would also take an empty directory, so directories are turned away first.
  if (fs::is_directory(*target, error)) return make_error("proxy path must be a file");
  // The checked path, with every link resolved, is the one removed.
  if (!fs::remove(*target, error) && error) return make_error(os_error_text(error));
  return std::monostate{};
}

}  // namespace qiro
