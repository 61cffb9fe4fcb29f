#pragma once
// Names of proxies and HAP versions: a hash of everything that decides their
// content, so they are found again by recomputing it. SipHash-1-3, zero keys.
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "media_tools/video_proxy_kind.h"

namespace qiro {

// The operating-system name byte string of the proxy hash.
inline constexpr std::string_view kProxyHashSystemName = "linux";

struct VideoProxyFormat {
  std::string_view file_word;  // in the file name
  std::string_view extension;
  std::string_view container;  // ffmpeg's muxer name
  std::string_view encoder;
  std::string_view pixel_format;
};

const VideoProxyFormat& video_proxy_format(VideoProxyKind kind);

// "{hash}-{word}-{maxHeight}p.{extension}"
std::string proxy_file_name(const std::string& source_path, VideoProxyKind kind, uint32_t max_height,
                            std::optional<uint64_t> write_time_ticks);

// "{hash}-optimized.mov"
std::string hap_file_name(const std::string& source_path, std::optional<uint64_t> write_time_ticks,
                          const std::string& target_kind);

}  // namespace qiro
