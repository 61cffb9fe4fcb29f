/*
 * Prepares source paths for ffmpeg and recognises WebM files by name alone, without touching the
 * disk.
 */
#include "lib/media_tools/ffmpeg_input.h"

#include <algorithm>
#include <cctype>

namespace qiro {

// "clip.mp4" becomes "file:clip.mp4", while "/a/clip.mp4" stays as it is.
std::string ffmpeg_input_path(const std::string& source_path) {
  if (!source_path.empty() && source_path.front() == '/') return source_path;
  return "file:" + source_path;
}

bool has_webm_extension(std::string_view source_path) {
  // Cutting at the last slash keeps folder dots out: "/a.webm/clip" has no extension.
  const auto slash = source_path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? source_path : source_path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A name that is only ".webm" is a hidden file without an extension.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return extension.size() == 4 && std::equal(extension.begin(), extension.end(), "webm", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

}  // namespace qiro
