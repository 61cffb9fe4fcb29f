/*
 * Answers questions about one source path from its text or from a single stat call, and keeps no
 * state. The name tests never touch the disk; the stat-based functions follow links, so they
 * describe a link's target.
 */
#include "media_tools/media_source.h"

#include <sys/stat.h>

#include <algorithm>
#include <cctype>

#include "platform/system/paths.h"

namespace qiro {

namespace {

// Ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;

}  // namespace

std::string ffmpeg_input_path(const std::string& source_path) {
  if (!source_path.empty() && source_path.front() == '/') return source_path;
  return "file:" + source_path;
}

bool has_webm_extension(std::string_view source_path) {
  const auto slash = source_path.find_last_of('/');
  const std::string_view name = slash == std::string_view::npos ? source_path : source_path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A dot in first place marks a hidden file, not an extension: "/a/.webm" gives false,
  // "/a/x.WebM" true.
  if (dot == std::string_view::npos || dot == 0) return false;
  const std::string_view extension = name.substr(dot + 1);
  return extension.size() == 4 && std::equal(extension.begin(), extension.end(), "webm", [](char a, char b) {
           return std::tolower(static_cast<unsigned char>(a)) == b;
         });
}

uint64_t unix_time_to_ticks(int64_t seconds, int64_t nanoseconds) {
  // Whole 100 ns steps only, the rest is cut off: 1 s and 250 ns give 116444736000000000 +
  // 10000000 + 2 = 116444736010000002.
  return static_cast<uint64_t>(kUnixEpochTicks + seconds * kTicksPerSecond + nanoseconds / 100);
}

bool file_info_readable(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0;
}

Result<void> check_media_source(const std::string& source_path) {
  if (auto usable = paths::check_path_text(source_path); !usable) return usable;
  struct stat info {};
  // Refuses only what stat could describe, folders included. A stat that fails for whatever
  // reason, such as a folder without access, passes like a missing file.
  if (::stat(source_path.c_str(), &info) == 0 && !S_ISREG(info.st_mode)) {
    return make_error("source is not a regular file: " + source_path);
  }
  return {};
}

std::optional<uint64_t> file_write_time_ticks(const std::filesystem::path& file) {
  struct stat info {};
  if (::stat(file.c_str(), &info) != 0) return std::nullopt;
  return unix_time_to_ticks(info.st_mtim.tv_sec, info.st_mtim.tv_nsec);
}

}  // namespace qiro
