#pragma once
// A source file as the media tools see it: the path handed to ffmpeg and
// ffprobe, its extension, whether it is there and its last-write time.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "platform/system/result.h"

namespace qiro {

// How a source path from the page is handed to ffmpeg and ffprobe.
// A path that is not absolute could be taken by ffmpeg as an option
// ("-report") or a protocol ("http:..."): such paths go in as "file:" + path.
std::string ffmpeg_input_path(const std::string& source_path);

// The file name's extension, after its last ".", is "webm" in any case.
bool has_webm_extension(std::string_view source_path);

// What the media tools read of a source file: whether it is there, and the
// last-write time that enters the cache file names, in the layout the names
// were defined with: 100-nanosecond intervals since 1601-01-01 UTC.
// Empty when the file's time cannot be read.
std::optional<uint64_t> file_write_time_ticks(const std::filesystem::path& file);

// The file's information can be read (links followed): it exists and is
// reachable.
bool file_info_readable(const std::filesystem::path& file);

// Refuses a source no tool may be started on: a path with a NUL byte, or an
// entry that exists and is not a regular file, "source is not a regular
// file: {path}" (ffmpeg would wait for ever on a FIFO). A missing file
// passes: each command tells that in its own words.
Result<void> check_media_source(const std::string& source_path);

// Seconds and nanoseconds since the Unix epoch in that layout.
uint64_t unix_time_to_ticks(int64_t seconds, int64_t nanoseconds);

}  // namespace qiro
