/*
 * Makes small video clips with ffmpeg on demand and reads back the frame number painted into a
 * decoded picture. The first clip_path call for a kind goes through make, which writes raw planar
 * frames to a temporary folder and hands them to ffmpeg; later calls take the path from a map
 * under a lock. raw_frames and drawn_index are the two ends of one code, so block width, bit order
 * and luma levels must change together. A failed ffmpeg run throws, and nothing is then cached for
 * that kind.
 */
#include "test_media.h"

#include <stdlib.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "platform/system/process.h"

namespace test_media {
namespace {

const std::filesystem::path& media_folder() {
  static const std::filesystem::path folder = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "qiro-decoder-media-XXXXXX").string();
    // mkdtemp writes the generated name over the X's, so it needs a writable buffer, not a
    // literal.
    std::filesystem::path made = mkdtemp(pattern.data());
    return made;
  }();
  return folder;
}

// Lives as a static inside make, so the clips stay on disk until the process exits. Removal uses
// the error_code form because an exception leaving a destructor would end the process.
struct RemoveFolderAtExit {
  const std::filesystem::path& folder = media_folder();  // made first, so it outlives this
  ~RemoveFolderAtExit() {
    std::error_code ignored;
    std::filesystem::remove_all(folder, ignored);
  }
};

std::filesystem::path raw_frames(bool alpha) {
  const auto path = media_folder() / (alpha ? "frames-alpha.yuv" : "frames.yuv");
  std::ofstream out(path, std::ios::binary);
  const size_t cw = kWidth / 2, ch = kHeight / 2;
  std::vector<char> y(kWidth * kHeight), chroma(cw * ch, static_cast<char>(128)), a(kWidth * kHeight, static_cast<char>(200));
  for (int index = 0; index < kFrames; ++index) {
    for (uint32_t row = 0; row < kHeight; ++row) {
      for (uint32_t col = 0; col < kWidth; ++col) {
        // Each block is 32 pixels wide, so the 256 columns carry bits 7 down to 0. Frame 5
        // (00000101) has blocks 5 and 7 white, counting from 0 at the left.
        const int bit = 7 - static_cast<int>(col / 32);
        y[row * kWidth + col] = static_cast<char>(((index >> bit) & 1) ? 235 : 16);
      }
    }
    // Planar 4:2:0 order: full-size luma, two chroma planes at half width and half height, then
    // alpha if asked for. Raw video has no header, so a missing plane would shift each later
    // frame.
    out.write(y.data(), y.size());
    out.write(chroma.data(), chroma.size());
    out.write(chroma.data(), chroma.size());
    if (alpha) out.write(a.data(), a.size());
  }
  return path;
}

void run_ffmpeg(std::vector<std::string> args) {
  args.insert(args.begin(), {"ffmpeg", "-hide_banner", "-loglevel", "error", "-y"});
  auto run = qiro::process::run_capturing(args);
  if (!run || !run->status.success()) {
    throw std::runtime_error("ffmpeg could not make test media: " + (run ? run->stderr_bytes : run.error()));
  }
}

std::filesystem::path make(Kind kind) {
  static RemoveFolderAtExit remove_at_exit;
  const bool alpha = kind == Kind::HapAlpha || kind == Kind::Vp9Alpha;
  const std::string size = std::to_string(kWidth) + "x" + std::to_string(kHeight);
  const std::vector<std::string> input = {"-f", "rawvideo", "-pix_fmt", alpha ? "yuva420p" : "yuv420p", "-s", size,
                                          "-r", "30", "-i", raw_frames(alpha).string()};
  auto with = [&](std::vector<std::string> output) {
    std::vector<std::string> args = input;
    args.insert(args.end(), output.begin(), output.end());
    return args;
  };
  const auto folder = media_folder();
  switch (kind) {
    case Kind::H264: {
      const auto out = folder / "index.mp4";
      // B-frames make the decode order differ from the display order.
      run_ffmpeg(with({"-c:v", "libx264", "-bf", "2", "-g", "30", "-pix_fmt", "yuv420p", out.string()}));
      return out;
    }
    case Kind::Hap: {
      const auto out = folder / "index-hap.mov";
      run_ffmpeg(with({"-c:v", "hap", out.string()}));
      return out;
    }
    case Kind::HapAlpha: {
      const auto out = folder / "index-hap-alpha.mov";
      run_ffmpeg(with({"-c:v", "hap", "-format", "hap_alpha", out.string()}));
      return out;
    }
    case Kind::Vp9Alpha: {
      const auto out = folder / "index-alpha.webm";
      run_ffmpeg(with({"-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-b:v", "1M", "-deadline", "realtime", out.string()}));
      return out;
    }
    case Kind::TransportStream: {
      const auto out = folder / "index.ts";
      // Calls clip_path again while the outer call still holds the lock, then rewraps the H.264
      // packets without encoding them anew.
      run_ffmpeg({"-i", clip_path(Kind::H264).string(), "-c", "copy", "-f", "mpegts", out.string()});
      return out;
    }
  }
  throw std::logic_error("unknown media kind");
}

}  // namespace

std::filesystem::path clip_path(Kind kind) {
  static std::recursive_mutex mutex;  // one clip is made from another
  static std::map<Kind, std::filesystem::path> made;
  std::lock_guard lock(mutex);
  auto found = made.find(kind);
  if (found != made.end()) return found->second;
  // The right side of an assignment runs first, so a make that throws leaves no empty path in the
  // map.
  return made[kind] = make(kind);
}

qiro::NativeClip clip_of(Kind kind) {
  qiro::NativeClip clip;
  clip.id = "seq:clip";
  clip.path = clip_path(kind).string();
  clip.isVideo = true;
  clip.width = kWidth;
  clip.height = kHeight;
  clip.fps = kFps;
  clip.duration = kFrames / kFps;
  clip.opacity = 1.0f;
  clip.alphaMode = (kind == Kind::HapAlpha || kind == Kind::Vp9Alpha) ? qiro::NativeAlphaMode::Straight
                                                                       : qiro::NativeAlphaMode::None;
  return clip;
}

std::optional<int> drawn_index(const qiro::DecodedFrame& frame) {
  if (!frame || frame->size() < kWidth * kHeight) return std::nullopt;
  int index = 0;
  for (int block = 0; block < 8; ++block) {
    // Samples the centre of each block on row 32, away from edges that compression blurs; block 0
    // is read at offset 8208.
    const uint8_t luma = frame->data()[(kHeight / 2) * kWidth + block * 32 + 16];
    if (luma > 100 && luma < 150) return std::nullopt;
    index = (index << 1) | (luma >= 150 ? 1 : 0);
  }
  return index;
}

}  // namespace test_media
