/*
 * Answers questions about files through stat, which follows symbolic links, and converts Unix
 * times to ticks of 100 nanoseconds counted from 1601.
 */
#include "lib/media_tools/file_info.h"

#include <sys/stat.h>

#include "platform/system/paths.h"

namespace qiro {

namespace {
// Ticks from 1601-01-01 to 1970-01-01.
constexpr int64_t kUnixEpochTicks = 116444736000000000LL;
constexpr int64_t kTicksPerSecond = 10000000LL;
}  // namespace

uint64_t unix_time_to_ticks(int64_t seconds, int64_t nanoseconds) {
  // One second and 250 nanoseconds after the Unix epoch give 116444736000000000 + 10000000 + 2;
  // the remaining 50 nanoseconds are dropped.
  return static_cast<uint64_t>(kUnixEpochTicks + seconds * kTicksPerSecond + nanoseconds / 100);
}

bool file_info_readable(const std::filesystem::path& file) {
  struct stat info {};
  return ::stat(file.c_str(), &info) == 0;
}

// Refuses an existing folder, pipe or device. A path that stat cannot reach passes, so success
// does not prove that the file exists.
Result<void> check_media_source(const std::string& source_path) {
  if (auto usable = paths::check_path_text(source_path); !usable) return usable;
  struct stat info {};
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
