/*
 * Finds the program file to start for a tool name. Both public lookups differ only in where the
 * resource folder comes from and share locate_media_tool_in, which tests the candidates in order.
 * A resource folder that cannot be determined is treated like one without the tool.
 */
#include "media_tools/locate_media_tool.h"

#include <system_error>

#include "platform/system/paths.h"

namespace qiro {

std::vector<std::filesystem::path> media_tool_candidates(const std::filesystem::path& resource_dir,
                                                         std::string_view tool_name) {
  // Order is priority, and within each folder the platform subfolder comes first:
  // "ffmpeg/linux-x86_64/ffmpeg", then "ffmpeg/ffmpeg", then the same pair below
  // "resources/ffmpeg".
  static const char* const kFolders[] = {"ffmpeg", "resources/ffmpeg", "bin", "resources/bin"};
  std::vector<std::filesystem::path> candidates;
  for (const char* folder : kFolders) {
    const std::filesystem::path base = resource_dir / folder;
    candidates.push_back(base / kMediaToolPlatformFolder / tool_name);
    candidates.push_back(base / tool_name);
  }
  return candidates;
}

std::filesystem::path locate_media_tool_in(const Result<std::filesystem::path>& resource_dir,
                                           std::string_view tool_name) {
  if (resource_dir) {
    for (const auto& candidate : media_tool_candidates(*resource_dir, tool_name)) {
      std::error_code ignored;
      // A folder named like the tool is passed over, and an error counts as no match. The execute
      // permission is not tested.
      if (std::filesystem::is_regular_file(candidate, ignored)) return candidate;  // follows links
    }
  }
  return std::filesystem::path(tool_name);
}

std::filesystem::path locate_media_tool(std::string_view tool_name) {
  return locate_media_tool_in(paths::resource_dir(), tool_name);
}

std::filesystem::path locate_media_tool(webview::Host& app, std::string_view tool_name) {
  return locate_media_tool_in(app.resource_dir(), tool_name);
}

}  // namespace qiro
