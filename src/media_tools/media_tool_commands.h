#pragma once
// The media-tool commands as the dispatcher binds them. Probes and lookups run
// on the blocking runner, encodes on threads of their own; the folder
// commands run where they are called (the main thread).
#include <cstdint>
#include <optional>
#include <string>
#include <variant>
#include <vector>

#include <nlohmann/json.hpp>

#include "media_tools/video_proxy_kind.h"
#include "media_tools/preset_media.h"
#include "media_tools/run_media_tool.h"
#include "media_tools/video_proxy.h"
#include "platform/system/oneshot.h"
#include "platform/system/result.h"
#include "platform/system/task_pool.h"
#include "platform/webview/host.h"

namespace qiro::media_commands {

using webview::Host;
using Nothing = std::monostate;

Result<MediaToolsStatus> check_media_tools(Host& app);

oneshot::Receiver<Result<nlohmann::json>> get_media_metadata(Host& app, BlockingRunner& blocking,
                                                             std::string source_path);
oneshot::Receiver<Result<bool>> detect_media_alpha_frame(Host& app, BlockingRunner& blocking,
                                                         std::string source_path);

oneshot::Receiver<Result<std::string>> create_video_proxy(Host& app, std::string source_path, uint32_t max_height,
                                                          std::optional<VideoProxyKind> proxy_kind);
oneshot::Receiver<Result<std::vector<ExistingVideoProxy>>> get_existing_video_proxies(
    Host& app, BlockingRunner& blocking, std::string source_path, std::vector<uint32_t> max_heights,
    std::optional<VideoProxyKind> proxy_kind);
Result<Nothing> delete_video_proxy_file(Host& app, std::string proxy_path);

oneshot::Receiver<Result<std::string>> optimize_video_to_hap(Host& app, std::string source_path,
                                                             std::string target_kind);

// The user's cancel of a proxy encode or HAP conversion started with the same
// arguments: its ffmpeg is stopped, and the encode answers "video proxy was
// cancelled" or "hap conversion was cancelled" and leaves no file. Nothing
// running under those arguments: nothing happens.
Result<Nothing> cancel_video_proxy(std::string source_path, uint32_t max_height,
                                   std::optional<VideoProxyKind> proxy_kind);
Result<Nothing> cancel_hap_conversion(std::string source_path, std::string target_kind);

Result<Nothing> clear_cache_folder(Host& app, std::string cache_kind);
Result<Nothing> clear_video_proxies(Host& app);
Result<Nothing> open_cache_folder(Host& app, std::string cache_kind);
Result<Nothing> open_video_proxy_folder(Host& app);

Result<std::vector<PresetMediaEntry>> list_preset_media(Host& app);

}  // namespace qiro::media_commands
