#pragma once
// The proxy and HAP encodes that run now, under the request that started
// them, so that the user's cancel can stop their ffmpeg: a cancelled source
// must not keep a core busy for minutes. One table for the process.
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "media_tools/video_proxy_kind.h"
#include "platform/system/process.h"
#include "platform/system/result.h"

namespace qiro {

// The key of a proxy encode: its source path as sent, its kind and height.
std::string video_proxy_encode_key(const std::string& source_path, uint32_t max_height, VideoProxyKind kind);
// The key of a HAP conversion: its source path as sent and target kind.
std::string hap_encode_key(const std::string& source_path, const std::string& target_kind);

class RunningEncodes {
 public:
  // Listed under its key while it lives; its stopper goes to the encode.
  class Entry {
   public:
    Entry(RunningEncodes& table, std::string key);
    ~Entry();
    Entry(const Entry&) = delete;
    Entry& operator=(const Entry&) = delete;
    process::RunStopper* stopper() { return stopper_.get(); }

   private:
    RunningEncodes& table_;
    std::string key_;
    std::shared_ptr<process::RunStopper> stopper_;
  };

  // Stops every encode listed under the key (none: nothing happens). A kill
  // the system refuses answers "failed to stop ffmpeg: {system text}".
  Result<std::monostate> stop(const std::string& key);

 private:
  std::mutex mutex_;
  std::multimap<std::string, std::shared_ptr<process::RunStopper>> running_;
};

RunningEncodes& running_encodes();

}  // namespace qiro
