/*
 * Binds the front end's media commands to the functions that do the work. Each command resolves
 * tool paths and cache folders from the host on the calling thread, then either finishes there or
 * hands copies of these values to a worker and returns a receiver for the answer. Encodes also
 * enter the process-wide table of running encodes, where the cancel commands find them by
 * rebuilding the same key from the same arguments. The folder commands share two helpers that pass
 * a failed folder lookup on as their own error.
 */
#include "media_tools/media_tool_commands.h"

#include <cstdio>
#include <system_error>

#include "media_tools/cache_folders.h"
#include "media_tools/hap_conversion.h"
#include "media_tools/locate_media_tool.h"
#include "media_tools/media_probe.h"
#include "media_tools/run_media_tool.h"
#include "media_tools/running_encodes.h"
#include "platform/system/os_error.h"

namespace qiro::media_commands {

namespace fs = std::filesystem;

namespace {

// Takes the lookup's Result as it is, so callers need no check of their own. The folder is created
// first because a cache that was never used may not exist yet. The answer covers the lookup and
// the creation only: what comes of the opening itself is not part of it.
Result<Nothing> open_folder_command(Result<fs::path> folder, const char* failure_prefix) {
  if (!folder) return make_error(folder.error());
  if (auto created = create_folder(*folder); !created) return make_error(created.error());
  open_folder_detached(*folder, failure_prefix);
  return Nothing{};
}

Result<Nothing> clear_folder_command(Result<fs::path> folder) {
  if (!folder) return make_error(folder.error());
  if (auto cleared = clear_folder_contents(*folder); !cleared) return make_error(cleared.error());
  return Nothing{};
}

}  // namespace

// Runs both version checks one after the other and waits for them on the calling thread. A tool
// that cannot be run shows as false in the status, so the Result itself never carries an error.
Result<MediaToolsStatus> check_media_tools(Host& app) {
  MediaToolsStatus status;
  status.ffmpeg = media_tool_version(locate_media_tool(app, "ffmpeg"));
  status.ffprobe = media_tool_version(locate_media_tool(app, "ffprobe"));
  return status;
}

oneshot::Receiver<Result<nlohmann::json>> get_media_metadata(Host& app, BlockingRunner& blocking,
                                                             std::string source_path) {
  // The capture's initialiser runs here, before the worker starts, so the host is only used on the
  // calling thread. The worker owns copies of the tool path and the source path and holds no
  // reference into this call.
  return worker_answer(blocking.spawn([ffprobe = locate_media_tool(app, "ffprobe"), source_path] {
                         return probe_media_metadata(ffprobe, source_path);
                       }),
                       "metadata worker failed: ");
}

oneshot::Receiver<Result<bool>> detect_media_alpha_frame(Host& app, BlockingRunner& blocking,
                                                         std::string source_path) {
  return worker_answer(blocking.spawn([ffmpeg = locate_media_tool(app, "ffmpeg"), source_path] {
                         return detect_alpha_frame(ffmpeg, source_path);
                       }),
                       "alpha detection worker failed: ");
}

// Long encodes (proxies, HAP versions) each get a thread of their own, so
// they never sit on the threads that answer metadata and alpha probes: an
// import's probes must not wait behind a conversion.
oneshot::Receiver<Result<std::string>> create_video_proxy(Host& app, std::string source_path, uint32_t max_height,
                                                          std::optional<VideoProxyKind> proxy_kind) {
  // The default has to be settled before the key is built, and cancel_video_proxy has to use the
  // same one: a proxy started without a kind can then be cancelled with or without naming
  // Standard.
  const VideoProxyKind kind = proxy_kind.value_or(VideoProxyKind::Standard);
  // Listed before its thread starts, so a cancel that follows at once finds it.
  auto entry = std::make_shared<RunningEncodes::Entry>(running_encodes(),
                                                       video_proxy_encode_key(source_path, max_height, kind));
  // The closure holds a share of the entry, which keeps the encode listed after this function
  // returns and keeps the raw pointer from stopper() valid while the transcode uses it. Without
  // that share the entry would be unlisted on return and a cancel would find nothing. The folder
  // goes in as a Result, so a failed lookup is left to transcode_video_proxy.
  return worker_answer(spawn_on_own_thread([ffmpeg = locate_media_tool(app, "ffmpeg"), dir = video_proxies_dir(app),
                                            source_path, max_height, kind, entry] {
                         return transcode_video_proxy(ffmpeg, dir, source_path, max_height, kind, entry->stopper());
                       }),
                       "proxy worker failed: ");
}

oneshot::Receiver<Result<std::vector<ExistingVideoProxy>>> get_existing_video_proxies(
    Host& app, BlockingRunner& blocking, std::string source_path, std::vector<uint32_t> max_heights,
    std::optional<VideoProxyKind> proxy_kind) {
  const VideoProxyKind kind = proxy_kind.value_or(VideoProxyKind::Standard);
  return worker_answer(
      blocking.spawn([proxy_dir = video_proxies_dir(app), source_path, max_heights = std::move(max_heights), kind] {
        return find_existing_proxies(proxy_dir, source_path, max_heights, kind);
      }),
      "proxy cache worker failed: ");
}

Result<Nothing> delete_video_proxy_file(Host& app, std::string proxy_path) {
  auto proxy_dir = video_proxies_dir(app);
  if (!proxy_dir) return make_error(proxy_dir.error());
  return delete_proxy_file(*proxy_dir, proxy_path);
}

oneshot::Receiver<Result<std::string>> optimize_video_to_hap(Host& app, std::string source_path,
                                                             std::string target_kind) {
  // Keyed by the target kind exactly as sent, before anything checks it, and listed before the
  // thread starts as for proxies. A cancel must repeat the same text, letter case included.
  auto entry = std::make_shared<RunningEncodes::Entry>(running_encodes(), hap_encode_key(source_path, target_kind));
  return worker_answer(spawn_on_own_thread([ffmpeg = locate_media_tool(app, "ffmpeg"), dir = native_optimized_dir(app),
                                            source_path, target_kind, entry] {
                         return transcode_to_hap(ffmpeg, dir, source_path, target_kind, entry->stopper());
                       }),
                       "optimize worker failed: ");
}

Result<Nothing> cancel_video_proxy(std::string source_path, uint32_t max_height,
                                   std::optional<VideoProxyKind> proxy_kind) {
  // The key compares text, not files: an encode started for "/a/clip.mp4" is not found under
  // "/a/./clip.mp4". The height counts too, so cancelling the 720 proxy leaves a 1080 proxy of the
  // same source running.
  return running_encodes().stop(
      video_proxy_encode_key(source_path, max_height, proxy_kind.value_or(VideoProxyKind::Standard)));
}

Result<Nothing> cancel_hap_conversion(std::string source_path, std::string target_kind) {
  return running_encodes().stop(hap_encode_key(source_path, target_kind));
}

Result<Nothing> clear_cache_folder(Host& app, std::string cache_kind) {
  return clear_folder_command(cache_dir_for_kind(app, cache_kind));
}

Result<Nothing> clear_video_proxies(Host& app) { return clear_folder_command(video_proxies_dir(app)); }

Result<Nothing> open_cache_folder(Host& app, std::string cache_kind) {
  return open_folder_command(cache_dir_for_kind(app, cache_kind), "failed to open cache folder");
}

Result<Nothing> open_video_proxy_folder(Host& app) {
  return open_folder_command(video_proxies_dir(app), "failed to open proxy folder");
}

Result<std::vector<PresetMediaEntry>> list_preset_media(Host& app) {
  std::error_code error;
  // The error_code form keeps a working directory that was deleted from throwing. The failure
  // travels on as a Result and only drops the root below it; the resource folder's roots are still
  // scanned.
  const fs::path cwd = fs::current_path(error);
  const Result<fs::path> working_dir = error ? Result<fs::path>(make_error(os_error_text(error))) : cwd;
  const auto resource_dir = app.resource_dir();
  const auto roots = preset_media_roots(working_dir, resource_dir);
  // Called for each root before its files are listed. The references it captures stay valid
  // because the scan calls it before returning.
  return scan_preset_media_roots(roots, [&app, &resource_dir](const fs::path& root) {
    // The canonical path that passed the check is the one allowed, not the root as spelled. A root
    // under the working directory is refused here unless it resolves into the resource folder; a
    // refusal is logged and the scan still lists that root's files.
    auto scoped = preset_root_for_asset_scope(root, resource_dir);
    Result<void> allowed = scoped ? app.allow_asset_directory(*scoped) : Result<void>(make_error(scoped.error()));
    if (!allowed) {
      std::fprintf(stderr, "Failed to allow preset media directory for asset protocol: %s (%s)\n",
                   root.string().c_str(), allowed.error().c_str());
    }
  });
}

}  // namespace qiro::media_commands
