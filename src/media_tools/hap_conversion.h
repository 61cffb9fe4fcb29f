#pragma once
// HAP versions of source videos, which the native engine plays.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "media_tools/colour_description.h"
#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro {

// "hap_alpha" for the target kind "hap-alpha", else "hap" (the kind text still
// names the file apart).
std::string hap_format_for(const std::string& target_kind);

// HAP needs sizes divisible by 4: each side grows to the next multiple.
inline constexpr const char* kHapScaleFilter = "scale=ceil(iw/4)*4:ceil(ih/4)*4";

// The encode's arguments up to (not including) the output. HAP holds RGB:
// the source is read with its own colours (`source_colour`).
std::vector<std::string> hap_args(const std::string& source_path, const std::string& target_kind,
                                  const ColourDescription& source_colour);

// Answered by a conversion the user cancelled.
inline constexpr std::string_view kHapCancelledText = "hap conversion was cancelled";

// Converts into `hap_dir` (created when missing) unless the file exists, and
// answers its path. A missing source fails before the folder's own error. A
// stopped conversion answers kHapCancelledText and leaves no file.
Result<std::string> transcode_to_hap(const std::filesystem::path& ffmpeg,
                                     const Result<std::filesystem::path>& hap_dir, const std::string& source_path,
                                     const std::string& target_kind, process::RunStopper* stopper = nullptr);

}  // namespace qiro
