#pragma once
// Whether a media or proxy file is still there.
#include <string>

#include "platform/system/result.h"

namespace qiro::system_commands {

// True only for an existing file, following symbolic links; a folder, a
// missing path or one that cannot be examined gives false.
Result<bool> media_path_exists(const std::string& path);

}  // namespace qiro::system_commands
