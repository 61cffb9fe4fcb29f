#pragma once
// Where the ffmpeg and ffprobe programs are taken from: the first regular
// file among the folders below the resource folder, else the bare name for
// the search path. Looked up anew on every call, so a program placed or
// removed while we run is found or missed by the next call.
#include <filesystem>
#include <string_view>
#include <vector>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro {

// The platform subfolder tried first inside each candidate folder.
inline constexpr const char* kMediaToolPlatformFolder = "linux-x86_64";

// The eight candidates below `resource_dir`, in the order they are tried.
std::vector<std::filesystem::path> media_tool_candidates(const std::filesystem::path& resource_dir,
                                                         std::string_view tool_name);

// As locate_media_tool, for a resource folder the caller already asked for.
std::filesystem::path locate_media_tool_in(const Result<std::filesystem::path>& resource_dir,
                                           std::string_view tool_name);

// "ffmpeg" or "ffprobe" -> the program to start. Never fails.
std::filesystem::path locate_media_tool(std::string_view tool_name);
// The same below the application's resource folder.
std::filesystem::path locate_media_tool(webview::Host& app, std::string_view tool_name);

}  // namespace qiro
