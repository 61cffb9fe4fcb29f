#pragma once
// The media files a project document names. A user who opens a project opens
// its media with it, wherever they lie (a second drive, a USB disk), so these
// files join the asset scope when the project is read.
#include <string>
#include <string_view>
#include <vector>

namespace qiro {

// The paths of the video, audio and image items of a supported project
// document (schemaVersion 1) whose names have a media extension; none for a
// text that is no such document. Whether the files exist is not checked.
std::vector<std::string> project_media_paths(std::string_view document_text);

}  // namespace qiro
