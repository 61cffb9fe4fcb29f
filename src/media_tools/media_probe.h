#pragma once
// The stream description of a media file (ffprobe) and the alpha test on its
// first frame (ffmpeg).
#include <filesystem>
#include <string>

#include <nlohmann/json.hpp>

#include "platform/system/result.h"

namespace qiro {

std::vector<std::string> media_metadata_args(const std::string& source_path);
// `force_libvpx_vp9` decodes with libvpx-vp9: ffmpeg's own vp9 decoder drops
// the alpha of a VP9 WebM.
std::vector<std::string> alpha_probe_args(const std::string& source_path, bool force_libvpx_vp9);

// Sources are checked first (check_media_source) and each tool run is held
// to kProbeTimeLimit.
// ffprobe's JSON report, keys sorted. Failures: the source check's text,
// "failed to run ffprobe: {}", "ffprobe failed: {}", the time limit's text,
// or the JSON reader's text.
Result<nlohmann::json> probe_media_metadata(const std::filesystem::path& ffprobe, const std::string& source_path);

// True when the alpha plane of the first video frame could be extracted. A
// WebM is decoded with libvpx-vp9, once: ffmpeg's own decoders drop WebM
// alpha, so a second run with them never finds any. Fails with the source
// check's text, "failed to run ffmpeg: {}" or the time limit's text.
Result<bool> detect_alpha_frame(const std::filesystem::path& ffmpeg, const std::string& source_path);

}  // namespace qiro
