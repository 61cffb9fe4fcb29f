/*
 * Resolves, creates, empties and shows the folders that hold generated media. The resolvers append
 * a fixed name to the application's local-data folder and touch nothing on disk, so a caller that
 * wants to write there has to call create_folder as well. Errors of the file system calls come
 * back as Results, while a failure to start the folder opener is only printed, because its caller
 * has already moved on.
 */
#include "media_tools/cache_folders.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "media_tools/media_source.h"
#include "platform/system/os_error.h"
#include "platform/system/process.h"

namespace qiro {

namespace fs = std::filesystem;

namespace {

// Runs on the detached thread or, as a fallback, on the caller's. The argument list goes to the
// process directly, so spaces in the folder name need no quoting.
void start_opener(const fs::path& folder, const std::string& failure_prefix) {
  process::SpawnOptions options;
  options.argv = {kFolderOpener, folder.string()};
  if (auto started = process::spawn_detached(options); !started) {
    std::fprintf(stderr, "%s: %s\n", failure_prefix.c_str(), started.error().c_str());
  }
}

Result<fs::path> local_data_subfolder(webview::Host& app, const char* name) {
  auto base = app.app_local_data_dir();
  if (!base) return make_error(base.error());
  return *base / name;
}

}  // namespace

Result<fs::path> video_proxies_dir(webview::Host& app) { return local_data_subfolder(app, "video-proxies"); }
Result<fs::path> native_optimized_dir(webview::Host& app) { return local_data_subfolder(app, "native-optimized"); }

// The text is compared with fixed names and never joined to a path, so a value such as "../x" ends
// in the error and cannot select another folder.
Result<fs::path> cache_dir_for_kind(webview::Host& app, const std::string& cache_kind) {
  if (cache_kind == "output-bakes") return local_data_subfolder(app, "output-bakes");
  if (cache_kind == "video-proxies") return video_proxies_dir(app);
  if (cache_kind == "native-optimized") return native_optimized_dir(app);
  return make_error("unknown cache kind: " + cache_kind);
}

// An existing folder is no error for create_directories, so this can be called before every write.
Result<void> create_folder(const fs::path& folder) {
  std::error_code error;
  fs::create_directories(folder, error);
  if (error) return make_error(os_error_text(error));
  return {};
}

Result<void> clear_folder_contents(const fs::path& folder) {
  if (!file_info_readable(folder)) return {};  // never created: nothing to clear
  std::error_code error;
  fs::directory_iterator entries(folder, error);
  if (error) return make_error(os_error_text(error));
  for (const fs::directory_entry& entry : entries) {
    // symlink_status looks at the entry itself. With status, a link to a folder would count as a
    // folder; here it takes the plain remove branch, which deletes the link and leaves its target.
    const fs::file_status status = entry.symlink_status(error);
    if (error) return make_error(os_error_text(error));
    // remove_all does not descend through links, neither here nor below.
    if (fs::is_directory(status)) {
      fs::remove_all(entry.path(), error);
    } else {
      fs::remove(entry.path(), error);
    }
    if (error) return make_error(os_error_text(error));
  }
  return {};
}

// The thread is detached because destroying a joinable std::thread ends the program. It owns its
// copies, so the caller's strings may go away at once.
void open_folder_detached(const fs::path& folder, const std::string& failure_prefix) {
  try {
    // Copies: the originals are still needed if the thread cannot start.
    std::thread([folder, failure_prefix] { start_opener(folder, failure_prefix); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: starting the opener is quick, do it here.
    start_opener(folder, failure_prefix);
  }
}

}  // namespace qiro
