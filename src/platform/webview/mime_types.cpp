/*
 * Looks up a MIME type by the text after the last dot of a path, using a fixed table and falling
 * back to application/octet-stream.
 */
#include "platform/webview/mime_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <utility>

namespace qiro::webview {

std::string mime_type_of(std::string_view path) {
  // The count must equal the number of entries: spare slots would be empty pairs, and a path
  // ending in a dot would match one and get an empty type.
  static constexpr std::array<std::pair<std::string_view, std::string_view>, 36> kTypes = {{
      {"html", "text/html"}, {"htm", "text/html"}, {"js", "text/javascript"}, {"mjs", "text/javascript"},
      {"css", "text/css"}, {"json", "application/json"}, {"map", "application/json"}, {"svg", "image/svg+xml"},
      {"png", "image/png"}, {"jpg", "image/jpeg"}, {"jpeg", "image/jpeg"}, {"gif", "image/gif"},
      {"webp", "image/webp"}, {"avif", "image/avif"}, {"bmp", "image/bmp"}, {"ico", "image/x-icon"},
      {"wasm", "application/wasm"}, {"woff", "font/woff"}, {"woff2", "font/woff2"}, {"ttf", "font/ttf"},
      {"otf", "font/otf"}, {"txt", "text/plain"}, {"mp4", "video/mp4"}, {"m4v", "video/mp4"},
      {"mov", "video/quicktime"}, {"webm", "video/webm"}, {"mkv", "video/x-matroska"}, {"avi", "video/x-msvideo"},
      {"ogv", "video/ogg"}, {"mp3", "audio/mpeg"}, {"m4a", "audio/mp4"}, {"aac", "audio/aac"},
      {"wav", "audio/wav"}, {"ogg", "audio/ogg"}, {"flac", "audio/flac"}, {"qiro", "application/json"},
  }};
  const auto slash = path.find_last_of('/');
  const auto dot = path.find_last_of('.');
  // A dot before the last slash belongs to a folder: in "/a.b/readme" the dot is at 2 and the
  // slash at 4, so there is no extension.
  if (dot == std::string_view::npos || (slash != std::string_view::npos && dot < slash)) return "application/octet-stream";
  // "clip.tar.PNG" is looked up as "png". A query still attached would count as part of the
  // extension and match nothing.
  std::string extension(path.substr(dot + 1));
  std::transform(extension.begin(), extension.end(), extension.begin(), [](unsigned char c) { return std::tolower(c); });
  for (const auto& [ext, type] : kTypes)
    if (ext == extension) return std::string(type);
  return "application/octet-stream";
}

}  // namespace qiro::webview
