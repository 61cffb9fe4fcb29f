#include "lib/media_tools/open_folder.h"

#include <cstdio>
#include <system_error>
#include <thread>

#include "platform/system/process.h"

namespace qiro {

namespace {

void start_opener(const std::filesystem::path& folder, const std::string& failure_prefix) {
  process::SpawnOptions options;
  options.argv = {kFolderOpener, folder.string()};
  if (auto started = process::spawn_detached(options); !started) {
    std::fprintf(stderr, "%s: %s\n", failure_prefix.c_str(), started.error().c_str());
  }
}

}  // namespace

void open_folder_detached(const std::filesystem::path& folder, const std::string& failure_prefix) {
  try {
    // Copies: the originals are still needed if the thread cannot start.
    std::thread([folder, failure_prefix] { start_opener(folder, failure_prefix); }).detach();
  } catch (const std::system_error&) {
    // No thread to spare: starting the opener is quick, do it here.
    start_opener(folder, failure_prefix);
  }
}

}  // namespace qiro
