/*
 * Has ffmpeg encode five test clips into a fresh temporary folder. The constructor runs one ffmpeg
 * process after another through make_clip(), and a failure in one of them stops the rest and
 * throws. The accessors in the header pick clips by position, so the order of those calls must
 * match them. native_clip() restates a clip as the record the decoders are set up from.
 */
#include "bench_clips.h"

#include <stdlib.h>

#include <stdexcept>

#include "platform/system/process.h"

namespace decoder_bench {
namespace {

// Moving test pattern; the alpha clips get a constant, partial alpha.
std::string source_of(int seconds, uint32_t width, uint32_t height) {
  return "testsrc2=size=" + std::to_string(width) + "x" + std::to_string(height) + ":rate=" +
         std::to_string(static_cast<int>(kFps)) + ":duration=" + std::to_string(seconds);
}

void run_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
  auto run = qiro::process::run_capturing(args);
  if (!run || !run->status.success()) {
    throw std::runtime_error("ffmpeg could not make a benchmark clip: " + (run ? run->stderr_bytes : run.error()));
  }
}

// `codec` has to start with "-c:v" and the codec's name, as the HAP test looks at its second
// entry. Frames are seconds times the rate: 5 s at 30 fps makes 150.
BenchClip make_clip(const std::filesystem::path& folder, std::string name, int seconds, bool alpha,
                    std::vector<std::string> codec, uint32_t width = kWidth, uint32_t height = kHeight) {
  const bool hap = codec.size() >= 2 && codec[1] == "hap";
  BenchClip clip{name, folder / name, seconds * static_cast<int>(kFps), alpha, hap, width, height};
  std::vector<std::string> args = {"-f", "lavfi", "-i", source_of(seconds, width, height)};
  // The alpha channel has to exist before it can be scaled; 0.8 turns an opaque 255 into 204.
  if (alpha) args.insert(args.end(), {"-vf", "format=rgba,colorchannelmixer=aa=0.8"});
  args.insert(args.end(), codec.begin(), codec.end());
  args.push_back(clip.path.string());
  run_ffmpeg(args);
  return clip;
}

}  // namespace

qiro::NativeClip BenchClip::native_clip() const {
  qiro::NativeClip clip;
  clip.id = "bench:" + name;
  clip.path = path.string();
  clip.isVideo = true;
  clip.width = width;
  clip.height = height;
  clip.fps = kFps;
  clip.duration = frames / kFps;
  clip.opacity = 1.0f;
  clip.alphaMode = alpha ? qiro::NativeAlphaMode::Straight : qiro::NativeAlphaMode::None;
  return clip;
}

BenchClips::BenchClips() {
  std::string pattern = (std::filesystem::temp_directory_path() / "qiro-decoder-bench-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("cannot make a temporary folder");
  folder_ = pattern;
  // A constructor that throws gets no destructor call, so the folder is removed here. The
  // error_code form keeps a failed removal from replacing the first exception.
  try {
    clips_.push_back(make_clip(folder_, "hap.mov", 5, false, {"-c:v", "hap"}));
    clips_.push_back(make_clip(folder_, "hap-alpha.mov", 5, true, {"-c:v", "hap", "-format", "hap_alpha"}));
    // Ten seconds, so a GOP of 250 frames is whole and seeks land far from a keyframe.
    const std::vector<std::string> h264 = {"-c:v", "libx264", "-preset", "fast", "-bf", "2", "-pix_fmt", "yuv420p"};
    // Equal maximum and minimum keyframe distances, with scene cuts off, put keyframes at fixed
    // places: in 300 frames, a GOP of 250 has them at 0 and 250 only.
    auto with_gop = [&](const char* gop) {
      auto args = h264;
      args.insert(args.end(), {"-g", gop, "-keyint_min", gop, "-sc_threshold", "0"});
      return args;
    };
    clips_.push_back(make_clip(folder_, "h264-gop30.mp4", 10, false, with_gop("30")));
    clips_.push_back(make_clip(folder_, "h264-gop250.mp4", 10, false, with_gop("250")));
    clips_.push_back(make_clip(folder_, "hap-3840x2160.mov", 3, false, {"-c:v", "hap"}, 3840, 2160));
  } catch (...) {
    std::error_code ignored;
    std::filesystem::remove_all(folder_, ignored);
    throw;
  }
}

BenchClips::~BenchClips() {
  std::error_code ignored;
  std::filesystem::remove_all(folder_, ignored);
}

}  // namespace decoder_bench
