/*
 * Probes each tool by running it and reports the outcomes as two flags, written to JSON with
 * ffmpeg first.
 */
#include "lib/media_tools/check_media_tools.h"

#include "lib/media_tools/locate_media_tool.h"
#include "lib/media_tools/run_media_tool.h"

namespace qiro {

nlohmann::ordered_json to_ordered_json(const MediaToolsStatus& status) {
  return nlohmann::ordered_json{{"ffmpeg", status.ffmpeg}, {"ffprobe", status.ffprobe}};
}

// A tool that does not start or exits with an error just leaves its flag false.
Result<MediaToolsStatus> check_media_tools() {
  MediaToolsStatus status;
  status.ffmpeg = media_tool_version(locate_media_tool("ffmpeg"));
  status.ffprobe = media_tool_version(locate_media_tool("ffprobe"));
  return status;
}

}  // namespace qiro
