/*
 * Generates tiny media files with ffmpeg in a temporary folder and inspects media files with
 * ffprobe and ffmpeg. The first call to media_fixtures() builds a static object whose constructor
 * passes the recipes one by one to run_or_throw; later calls return the same paths. The JSON and
 * key-frame helpers use that runner too, so a failing tool reaches the test as an exception, while
 * vp9_keeps_alpha turns failure into false.
 */
#include "media_fixtures.h"

#include <stdlib.h>

#include <stdexcept>
#include <system_error>

#include "platform/system/process.h"

namespace media_test {

namespace fs = std::filesystem;

namespace {

std::string run_or_throw(std::vector<std::string> argv) {
  auto run = qiro::process::run_capturing(argv);
  if (!run) throw std::runtime_error(argv[0] + ": " + run.error());
  if (!run->status.success()) throw std::runtime_error(argv[0] + " failed: " + run->stderr_bytes);
  return run->stdout_bytes;
}

struct FixtureFolder {
  MediaFixtures media;
  FixtureFolder() {
    std::string pattern = (fs::temp_directory_path() / "qiro-media-fixtures-XXXXXX").string();
    // mkdtemp writes the unique name over the X's in place, so it needs this string's own writable
    // buffer.
    media.folder = mkdtemp(pattern.data());
    for (const auto& [name, args] : fixture_recipes()) {
      std::vector<std::string> argv{"ffmpeg", "-v", "error", "-y"};
      argv.insert(argv.end(), args.begin(), args.end());
      argv.push_back((media.folder / name).string());
      run_or_throw(argv);
    }
    // These names repeat the keys of fixture_recipes(), so a recipe and its path here must be
    // renamed together.
    media.h264 = media.folder / "h264.mp4";
    media.prores4444 = media.folder / "prores4444.mov";
    media.vp9_alpha = media.folder / "vp9_alpha.webm";
    media.png_alpha = media.folder / "alpha.png";
    media.odd_size = media.folder / "odd_322x242.mp4";
    media.wav = media.folder / "tone.wav";
  }
  ~FixtureFolder() {
    // With an error_code a failed delete does not throw, which in a destructor would end the
    // program.
    std::error_code ignored;
    fs::remove_all(media.folder, ignored);
  }
};

}  // namespace

std::vector<std::pair<std::string, std::vector<std::string>>> fixture_recipes() {
  return {
      {"h264.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=160x120:rate=30:duration=1.2", "-c:v", "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p"}},
      {"prores4444.mov",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=0.5,format=yuva444p10le", "-c:v", "prores_ks",
        "-profile:v", "4444", "-pix_fmt", "yuva444p10le"}},
      {"vp9_alpha.webm",
       {"-f", "lavfi", "-i", "testsrc=size=64x48:rate=30:duration=0.5,format=yuva420p,colorchannelmixer=aa=0.5",
        "-c:v", "libvpx-vp9", "-pix_fmt", "yuva420p", "-deadline", "realtime", "-cpu-used", "8"}},
      {"alpha.png",
       {"-f", "lavfi", "-i", "testsrc=size=32x32:rate=1,format=rgba,colorchannelmixer=aa=0.5", "-frames:v", "1"}},
      {"odd_322x242.mp4",
       {"-f", "lavfi", "-i", "testsrc=size=322x242:rate=30:duration=0.5", "-c:v", "libx264", "-preset", "ultrafast",
        "-pix_fmt", "yuv420p"}},
      {"tone.wav", {"-f", "lavfi", "-i", "sine=frequency=440:sample_rate=8000:duration=0.5"}},
  };
}

std::string write_video_to_output() {
  // A "for" without "in" walks the script's arguments and leaves the final one in $last.
  return "for last; do :; done; cp '" + media_fixtures().h264.string() + "' \"$last\"";
}

const MediaFixtures& media_fixtures() {
  static const FixtureFolder folder;
  return folder.media;
}

nlohmann::json probe_streams(const fs::path& file) {
  return nlohmann::json::parse(
      run_or_throw({"ffprobe", "-v", "error", "-print_format", "json", "-show_streams", file.string()}));
}

nlohmann::json first_video_stream(const fs::path& file) {
  const nlohmann::json report = probe_streams(file);
  for (const auto& stream : report["streams"]) {
    if (stream["codec_type"] == "video") return stream;
  }
  // Null JSON marks a file without video, such as tone.wav.
  return nullptr;
}

std::vector<int> key_frame_indices(const fs::path& file) {
  // Prints one flags line per packet, in file order rather than display order. "K__\n___\nK__\n"
  // gives {0, 2}: the lines start at 0, 4 and 8, and the first and third begin with K.
  const std::string flags = run_or_throw({"ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                                          "packet=flags", "-of", "csv=p=0", file.string()});
  std::vector<int> keys;
  int index = 0;
  size_t start = 0;
  while (start < flags.size()) {
    size_t end = flags.find('\n', start);
    if (end == std::string::npos) end = flags.size();
    if (end > start) {
      if (flags[start] == 'K') keys.push_back(index);
      ++index;
    }
    start = end + 1;
  }
  return keys;
}

bool vp9_keeps_alpha(const fs::path& file) {
  // The decoder is named before -i so that it applies to the input. alphaextract fails on a frame
  // without alpha, so the exit status is the answer and the null output discards the picture.
  auto run = qiro::process::run_capturing({"ffmpeg", "-v", "error", "-nostdin", "-c:v", "libvpx-vp9", "-i",
                                           file.string(), "-vf", "alphaextract", "-frames:v", "1", "-f", "null", "-"});
  return run && run->status.success();
}

}  // namespace media_test
