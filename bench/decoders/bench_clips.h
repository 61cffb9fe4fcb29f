#pragma once
// The clips the benchmark decodes (1080p, and one HAP clip at 3840 x 2160),
// made with the ffmpeg program in a temporary folder that is removed when the
// clips go.
#include <filesystem>
#include <string>
#include <vector>

#include "records/native_timeline_state.h"

namespace decoder_bench {

inline constexpr uint32_t kWidth = 1920;
inline constexpr uint32_t kHeight = 1080;
inline constexpr double kFps = 30.0;

struct BenchClip {
  std::string name;
  std::filesystem::path path;
  int frames = 0;
  bool alpha = false;
  bool hap = false;
  uint32_t width = kWidth;
  uint32_t height = kHeight;

  qiro::NativeClip native_clip() const;
};

class BenchClips {
 public:
  // Throws std::runtime_error when ffmpeg cannot make a clip.
  BenchClips();
  ~BenchClips();
  BenchClips(const BenchClips&) = delete;
  BenchClips& operator=(const BenchClips&) = delete;

  const BenchClip& hap() const { return clips_[0]; }
  const BenchClip& hap_alpha() const { return clips_[1]; }
  const BenchClip& h264_gop30() const { return clips_[2]; }
  const BenchClip& h264_gop250() const { return clips_[3]; }
  const BenchClip& hap_4k() const { return clips_[4]; }

 private:
  std::filesystem::path folder_;
  std::vector<BenchClip> clips_;
};

}  // namespace decoder_bench
