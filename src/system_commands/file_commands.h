#pragma once
// The file commands: project files, written and read as text exactly as the
// page hands them over, image files read whole, and whether a media file is
// still there.
#include <cstdint>
#include <string>
#include <variant>
#include <vector>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro::system_commands {

// Creates missing folders, then replaces the file in one step: a failed save
// leaves the previous file as it was. Failures answer the system's error text.
Result<std::monostate> save_project_file(const std::string& path, const std::string& contents);

// The whole file, byte-order mark included; refuses bytes that are not UTF-8.
Result<std::string> load_project_file(const std::string& path);

// load_project_file as the page calls it: once the file is read, the media
// files the project names are let into the asset scope, each file alone and
// only when it exists (the user opened the project, and its media with it).
Result<std::string> load_project_file_opening_media(webview::Host& app, const std::string& path);

// The bytes of an image file, read whole; neither name nor content is checked.
Result<std::vector<uint8_t>> read_image_file(const std::string& path);

// Whether a media or proxy file is still there.
// True only for an existing file, following symbolic links; a folder, a
// missing path or one that cannot be examined gives false.
Result<bool> media_path_exists(const std::string& path);

}  // namespace qiro::system_commands
