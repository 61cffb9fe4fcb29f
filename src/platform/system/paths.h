#pragma once
// The program's folders. Nothing here creates a folder.
#include <filesystem>
#include <string_view>

#include "platform/system/result.h"

namespace qiro::paths {

// Names a development resource folder in place of the executable's folder.
inline constexpr const char* kResourceDirVariable = "QIRO_RESOURCE_DIR";

// The folder of the running executable, or $QIRO_RESOURCE_DIR when set.
Result<std::filesystem::path> resource_dir();
// $HOME, else the password database's home folder.
Result<std::filesystem::path> home_dir();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
Result<std::filesystem::path> local_data_base_dir();
// "com.qiro.app" under the local data folder.
Result<std::filesystem::path> app_local_data_dir();
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// A path the page sent, refused with "file name contained an unexpected NUL
// byte" when it holds one: the system would read only the part before it and
// act on another file.
Result<void> check_path_text(std::string_view text);

}  // namespace qiro::paths
