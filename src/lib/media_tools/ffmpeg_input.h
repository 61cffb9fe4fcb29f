#pragma once
// How a source path from the page is handed to ffmpeg and ffprobe.
#include <string>
#include <string_view>

namespace qiro {

// A path that is not absolute could be taken by ffmpeg as an option
// ("-report") or a protocol ("http:..."): such paths go in as "file:" + path.
std::string ffmpeg_input_path(const std::string& source_path);

// The file name's extension, after its last ".", is "webm" in any case.
bool has_webm_extension(std::string_view source_path);

}  // namespace qiro
