#pragma once
// Runs an ffmpeg encode into a file that appears only when it is complete:
// ffmpeg writes a unique temporary file in the same folder (the container
// named with "-f", since the temporary name has no telling extension), which
// is renamed over the final name on success and deleted on failure. A crash
// or a second encode of the same name therefore never leaves a truncated file
// under the final name.
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro {

struct EncodeRequest {
  std::filesystem::path program;   // the located ffmpeg
  std::vector<std::string> args;   // everything before the output
  std::string_view container;      // ffmpeg muxer name ("mp4", "webm", "mov")
  std::filesystem::path final_path;
  std::string_view not_unicode_error;  // answered when final_path is not UTF-8
  process::RunStopper* stopper = nullptr;  // the user's cancel, when it can have one
  std::string_view stopped_error = {};     // answered when the stopper ended it
};

// Answered when ffmpeg succeeded but wrote no video (a source without a
// complete frame); nothing is kept.
inline constexpr std::string_view kNoVideoEncodedText =
    "ffmpeg wrote no video: the source has no frame that could be decoded";

// Answers the final path as text. Failures: not_unicode_error, "failed to run
// ffmpeg: {}", "ffmpeg failed: {standard error}", kNoVideoEncodedText,
// stopped_error, or the system's text of a failed temporary file or rename.
// A stopped encode leaves no file, neither temporary nor final.
Result<std::string> encode_to_file(const EncodeRequest& request);

// The temporary files live beside their final names and start with this.
inline constexpr std::string_view kPartialEncodePrefix = ".partial-";

// Whether an encode really produced video. ffmpeg exits with success when its
// source has a header but no frame it can decode, and writes a container
// without streams: such a file must not be cached as a finished proxy.
// The file opens as media and holds a packet of a video stream.
bool holds_encoded_video(const std::filesystem::path& file);

}  // namespace qiro
