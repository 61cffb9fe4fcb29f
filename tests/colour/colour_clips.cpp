/*
 * Makes test clips by running ffmpeg over raw frames of the colour bands, and reads clips back
 * through ffmpeg and ffprobe. make_clip writes the raw frames through band_frames, encodes them
 * with the spec's arguments and hands out the path; ffmpeg_rgb turns a video into RGB bytes, which
 * band_colour reduces to one colour a band. The files share one temporary folder and are reused
 * when they exist, so their names act as cache keys. A program that fails ends in an exception
 * from run.
 */
#include "tests/colour/colour_clips.h"

#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include "platform/system/process.h"

namespace colour_clips {
namespace {

const std::filesystem::path& folder() {
  // A function-local static, so the folder is made on the first call and later calls return the
  // same one.
  static const std::filesystem::path made = [] {
    // mkdtemp writes the chosen name over the six X characters, so it needs this writable string.
    std::string pattern = (std::filesystem::temp_directory_path() / "qiro-colour-clips-XXXXXX").string();
    return std::filesystem::path(mkdtemp(pattern.data()));
  }();
  return made;
}

struct RemoveAtExit {
  ~RemoveAtExit() {
    std::error_code ignored;
    std::filesystem::remove_all(folder(), ignored);
  }
} remove_at_exit;

std::string run(std::vector<std::string> argv) {
  auto ran = qiro::process::run_capturing(argv);
  if (!ran || !ran->status.success()) {
    // If the program ran and failed, the message carries its error output; if it could not be run,
    // it carries the launcher's own error.
    throw std::runtime_error(argv[0] + " failed: " + (ran ? ran->stderr_bytes : ran.error()));
  }
  return ran->stdout_bytes;
}

// Three frames of the bands as raw RGB or RGBA.
std::filesystem::path band_frames(int width, int height, bool alpha) {
  // Size and pixel layout are both in the name, so clips that differ only in their encoding share
  // one raw file.
  const auto path = folder() / ("bands-" + std::to_string(width) + "x" + std::to_string(height) + (alpha ? ".rgba" : ".rgb"));
  if (std::filesystem::exists(path)) return path;
  std::string bytes;
  for (int frame = 0; frame < 3; ++frame)
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) {
        const Rgb& c = kBands[static_cast<size_t>(x) * kBands.size() / width];
        bytes += static_cast<char>(c.r);
        bytes += static_cast<char>(c.g);
        bytes += static_cast<char>(c.b);
        if (alpha) bytes += static_cast<char>(255);
      }
  // The unnamed stream is closed at the end of this statement, so the bytes are on file before
  // ffmpeg opens it.
  std::ofstream(path, std::ios::binary) << bytes;
  return path;
}

}  // namespace

std::filesystem::path make_clip(const ClipSpec& spec, const std::string& extension) {
  const auto path = folder() / (std::string(spec.name) + "." + extension);
  // Only the name and extension are compared. Two different specs with the same name in one test
  // program would get the first one's clip.
  if (std::filesystem::exists(path)) return path;
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-y", "-f", "rawvideo", "-pix_fmt",
                                   spec.alpha ? "rgba" : "rgb24", "-s",
                                   std::to_string(spec.width) + "x" + std::to_string(spec.height), "-r", "30", "-i",
                                   band_frames(spec.width, spec.height, spec.alpha).string()};
  // ffmpeg applies options to the file that follows them, so the encoder's arguments must stand
  // after the input and before the output path.
  argv.insert(argv.end(), spec.encode.begin(), spec.encode.end());
  argv.push_back(path.string());
  run(argv);
  return path;
}

std::vector<uint8_t> ffmpeg_rgb(const std::filesystem::path& clip, int width, int height, const std::string& reading) {
  // Rounded exactly and with every chroma sample: the reading itself adds
  // no error of its own.
  std::vector<std::string> argv = {"ffmpeg", "-v", "error", "-i", clip.string(), "-frames:v", "1", "-sws_flags",
                                   "bicubic+accurate_rnd+full_chroma_int"};
  if (!reading.empty()) argv.insert(argv.end(), {"-vf", "scale=" + reading});
  argv.insert(argv.end(), {"-f", "rawvideo", "-pix_fmt", "rgb24", "-"});
  const std::string out = run(argv);
  // band_colour indexes without bounds checks, so the size is proved here: 352 x 200 must give
  // exactly 211200 bytes.
  if (out.size() != size_t(width) * height * 3) throw std::runtime_error("ffmpeg decoded another size of " + clip.string());
  return {out.begin(), out.end()};
}

Rgb band_colour(const std::vector<uint8_t>& rgb, int width, int height, size_t band, int bytes_per_pixel) {
  // The mean over the middle half of the band, both ways: a flat colour's
  // level, without the encoders' grain.
  const double band_width = double(width) / kBands.size();
  // Band 1 of a 352 wide picture covers 32 to 63 and is read from 40 up to but not including 56.
  // The max keeps at least one column in very narrow pictures, so n is never zero.
  const int x0 = static_cast<int>((band + 0.25) * band_width), x1 = std::max(x0 + 1, static_cast<int>((band + 0.75) * band_width));
  const int y0 = height / 4, y1 = std::max(y0 + 1, height * 3 / 4);
  double sum[3] = {};
  for (int y = y0; y < y1; ++y)
    for (int x = x0; x < x1; ++x)
      for (int c = 0; c < 3; ++c) sum[c] += rgb[(size_t(y) * width + x) * bytes_per_pixel + c];
  const double n = double(x1 - x0) * (y1 - y0);
  return {static_cast<int>(std::lround(sum[0] / n)), static_cast<int>(std::lround(sum[1] / n)),
          static_cast<int>(std::lround(sum[2] / n))};
}

int largest_difference(const Rgb& a, const Rgb& b) {
  return std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b)});
}

std::string text_of(const Rgb& c) {
  return "(" + std::to_string(c.r) + ", " + std::to_string(c.g) + ", " + std::to_string(c.b) + ")";
}

std::string probed_entry(const std::filesystem::path& file, const std::string& entry) {
  std::string value = run({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries", "stream=" + entry, "-of",
                           "default=noprint_wrappers=1:nokey=1", file.string()});
  while (!value.empty() && (value.back() == '\n' || value.back() == '\r')) value.pop_back();
  return value;
}

}  // namespace colour_clips
