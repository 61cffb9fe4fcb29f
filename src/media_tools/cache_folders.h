#pragma once
// The three cache folders in the application's local-data folder. Resolving
// never creates a folder; the resolver's error text is answered unchanged.
#include <filesystem>
#include <string>

#include "platform/system/result.h"
#include "platform/webview/host.h"

namespace qiro {

Result<std::filesystem::path> video_proxies_dir(webview::Host& app);
Result<std::filesystem::path> native_optimized_dir(webview::Host& app);

// "output-bakes", "video-proxies" or "native-optimized"; any other text
// fails with "unknown cache kind: {}".
Result<std::filesystem::path> cache_dir_for_kind(webview::Host& app, const std::string& cache_kind);

// Creates the folder with its missing parents; the system's text on failure.
Result<void> create_folder(const std::filesystem::path& folder);

// Removes everything inside the folder, in listing order; a missing folder is
// nothing to clear. A link is removed itself, never followed, so clearing can
// not reach files outside the cache. Stops at the first failure.
Result<void> clear_folder_contents(const std::filesystem::path& folder);

// Shows a folder in the desktop's file manager.
inline constexpr const char* kFolderOpener = "xdg-open";

// Starts xdg-open with the folder as its one argument from a thread of its own
// and returns at once; the opener is not waited for, only reaped. When it
// cannot be started, prints "{failure_prefix}: {system text}" on standard error.
void open_folder_detached(const std::filesystem::path& folder, const std::string& failure_prefix);

}  // namespace qiro
