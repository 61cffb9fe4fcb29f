#pragma once
// Whether an encode really produced video. ffmpeg exits with success when its
// source has a header but no frame it can decode, and writes a container
// without streams: such a file must not be cached as a finished proxy.
#include <filesystem>

namespace qiro {

// The file opens as media and holds a packet of a video stream.
bool holds_encoded_video(const std::filesystem::path& file);

}  // namespace qiro
