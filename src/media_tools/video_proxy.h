#pragma once
// Smaller copies of a source video for the editor's script-side preview,
// named by a hash of what decides their content and found again by it.
#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "media_tools/video_proxy_kind.h"
#include "media_tools/colour_description.h"
#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro {

struct ExistingVideoProxy {
  uint32_t max_height = 0;
  std::string path;
};

nlohmann::ordered_json to_ordered_json(const ExistingVideoProxy& proxy);

// The encode's arguments up to (not including) the output. The proxy keeps
// the source's colours (`source_colour`): a Y'CbCr source its matrix, an RGB
// one is written in BT.709; either way limited range, declared in the file,
// since a smaller picture would otherwise be read by another size's rule.
std::vector<std::string> video_proxy_args(const std::string& source_path, uint32_t max_height, VideoProxyKind kind,
                                          const ColourDescription& source_colour);

// Answered by an encode the user cancelled.
inline constexpr std::string_view kVideoProxyCancelledText = "video proxy was cancelled";

// Makes the proxy in `proxy_dir` (created when missing) unless it exists, and
// answers its path. A missing source fails before the folder's own error. A
// stopped encode answers kVideoProxyCancelledText and leaves no file.
Result<std::string> transcode_video_proxy(const std::filesystem::path& ffmpeg,
                                          const Result<std::filesystem::path>& proxy_dir,
                                          const std::string& source_path, uint32_t max_height, VideoProxyKind kind,
                                          process::RunStopper* stopper = nullptr);

// The proxies of the source that exist, in the order of `max_heights`. A
// missing source fails before the folder's own error is answered.
Result<std::vector<ExistingVideoProxy>> find_existing_proxies(const Result<std::filesystem::path>& proxy_dir,
                                                              const std::string& source_path,
                                                              const std::vector<uint32_t>& max_heights,
                                                              VideoProxyKind kind);

// Deletes one proxy file; only a file whose canonical path lies inside the
// canonical proxy folder, and that canonical path is what is deleted.
Result<std::monostate> delete_proxy_file(const std::filesystem::path& proxy_dir, const std::string& proxy_path);

}  // namespace qiro
