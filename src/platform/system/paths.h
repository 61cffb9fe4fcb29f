#pragma once
// The program's folders. Nothing here creates a folder.
#include <filesystem>
#include <string_view>

#include "platform/system/result.h"

namespace qiro::paths {

// Names a development resource folder in place of the executable's folder.
inline constexpr const char* kResourceDirVariable = "QIRO_RESOURCE_DIR";

// The folder of the running executable, or $QIRO_RESOURCE_DIR when set. A
// development build runs from its build folder, which holds no resources:
// there the source tree's resource folder it was built from is answered, so
// the program finds its resources wherever it is started from.
Result<std::filesystem::path> resource_dir();
// The choice of resource_dir without the override: the executable's folder
// when it holds "preset-media" or "resources", or when the development
// folder does not exist; else the development folder.
std::filesystem::path resource_dir_for(const std::filesystem::path& executable_folder,
                                       const std::filesystem::path& development_folder);
// $HOME, else the password database's home folder.
Result<std::filesystem::path> home_dir();
// $XDG_DATA_HOME when it is an absolute path, else ~/.local/share.
Result<std::filesystem::path> local_data_base_dir();
// The program's own folder: its identifier ("com.qiro.app") under the local
// data folder.
Result<std::filesystem::path> app_local_data_dir(std::string_view identifier);
// $TMPDIR, else /tmp.
std::filesystem::path temp_dir();

// A path the page sent, refused with "file name contained an unexpected NUL
// byte" when it holds one: the system would read only the part before it and
// act on another file.
Result<void> check_path_text(std::string_view text);

}  // namespace qiro::paths
