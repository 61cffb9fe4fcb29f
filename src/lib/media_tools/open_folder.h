#pragma once
// Shows a folder in the desktop's file manager.
#include <filesystem>
#include <string>

namespace qiro {

inline constexpr const char* kFolderOpener = "xdg-open";

// Starts xdg-open with the folder as its one argument from a thread of its own
// and returns at once; the opener is not waited for, only reaped. When it
// cannot be started, prints "{failure_prefix}: {system text}" on standard error.
void open_folder_detached(const std::filesystem::path& folder, const std::string& failure_prefix);

}  // namespace qiro
