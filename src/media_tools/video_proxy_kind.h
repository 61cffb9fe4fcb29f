#pragma once
// The kinds of video proxy: for playback by the script-side renderer, with or
// without alpha, and the editor's small preview versions of both.
#include <optional>
#include <string_view>

namespace qiro {

enum class VideoProxyKind { Standard, Alpha, EditorStandard, EditorAlpha };

// The names the front end sends, in declaration order.
inline constexpr std::string_view kVideoProxyKindNames[] = {"standard", "alpha", "editorStandard", "editorAlpha"};

inline std::string_view video_proxy_kind_name(VideoProxyKind kind) {
  return kVideoProxyKindNames[static_cast<int>(kind)];
}

inline std::optional<VideoProxyKind> video_proxy_kind_from_name(std::string_view name) {
  for (int i = 0; i < 4; ++i) {
    if (kVideoProxyKindNames[i] == name) return static_cast<VideoProxyKind>(i);
  }
  return std::nullopt;
}

}  // namespace qiro
