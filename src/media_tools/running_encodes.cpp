/*
 * Keeps a mutex-guarded table from request keys to stoppers. An Entry adds its stopper when built
 * and removes it when destroyed, and stop() looks up the key to reach the encodes behind it.
 */
#include "media_tools/running_encodes.h"

#include <algorithm>

namespace qiro {

std::string video_proxy_encode_key(const std::string& source_path, uint32_t max_height, VideoProxyKind kind) {
  return "video-proxy|" + std::string(video_proxy_kind_name(kind)) + "|" + std::to_string(max_height) + "|" + source_path;
}

// Kind "a|b" with path "c" gives "hap|3|a|b|c", kind "a" with path "b|c" gives "hap|1|a|b|c";
// without the length both would be equal.
std::string hap_encode_key(const std::string& source_path, const std::string& target_kind) {
  // The kind is the front end's free text: its length keeps it apart from the path.
  return "hap|" + std::to_string(target_kind.size()) + "|" + target_kind + "|" + source_path;
}

RunningEncodes::Entry::Entry(RunningEncodes& table, std::string key)
    : table_(table), key_(std::move(key)), stopper_(std::make_shared<process::RunStopper>()) {
  std::lock_guard lock(table_.mutex_);
  table_.running_.emplace(key_, stopper_);
}

RunningEncodes::Entry::~Entry() {
  std::lock_guard lock(table_.mutex_);
  auto [first, last] = table_.running_.equal_range(key_);
  for (auto it = first; it != last; ++it) {
    // The same request can be listed twice, so the stopper's identity picks the row; erasing by
    // key would unlist the other encode too.
    if (it->second != stopper_) continue;
    table_.running_.erase(it);
    break;
  }
}

Result<std::monostate> RunningEncodes::stop(const std::string& key) {
  // Shared copies are taken under the lock and used after it is released. An encode can then end
  // and unlist itself meanwhile, and its stopper still lives until this call is done.
  std::vector<std::shared_ptr<process::RunStopper>> stoppers;
  {
    std::lock_guard lock(mutex_);
    auto [first, last] = running_.equal_range(key);
    for (auto it = first; it != last; ++it) stoppers.push_back(it->second);
  }
  for (const auto& stopper : stoppers) {
    if (auto stopped = stopper->stop(); !stopped) return make_error("failed to stop ffmpeg: " + stopped.error());
  }
  return std::monostate{};
}

RunningEncodes& running_encodes() {
  // Built on the first call, which the language makes thread-safe.
  static RunningEncodes table;
  return table;
}

}  // namespace qiro
