#pragma once
// Replacing a file's content so that a failure at any point leaves the old
// file whole: the new content goes to a temporary file in the same folder,
// is flushed to disk and then renamed over the target.
#include <filesystem>
#include <string_view>

#include "platform/system/result.h"

namespace qiro::system_commands {

// The folder must exist. An existing file keeps its permission bits (and its
// owner where we may set it) and is replaced only where it could be written;
// a symbolic link stays a link and the file it points at is replaced.
// Temporary files that killed saves of the same target left behind go first.
// Failures answer the system's error text.
Result<void> replace_file_atomically(const std::filesystem::path& path, std::string_view contents);

}  // namespace qiro::system_commands
