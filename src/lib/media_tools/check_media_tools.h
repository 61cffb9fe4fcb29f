#pragma once
// Whether ffmpeg and ffprobe are usable, for the front end's warning label.
#include <filesystem>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"

namespace qiro {

struct MediaToolsStatus {
  bool ffmpeg = false;
  bool ffprobe = false;
};

nlohmann::ordered_json to_ordered_json(const MediaToolsStatus& status);

// Locates and runs "ffmpeg -version", then the same for ffprobe. Never fails.
Result<MediaToolsStatus> check_media_tools();

}  // namespace qiro
