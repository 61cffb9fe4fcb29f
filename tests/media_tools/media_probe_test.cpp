/*
 * Checks the metadata and alpha probes against real ffmpeg and ffprobe runs on the shared
 * fixtures, and against small shell scripts where a test needs a controlled failure or a count of
 * runs. The real tools establish which streams and alpha are found; the scripts and absent paths
 * establish the error texts. The last test changes the working directory to see how relative file
 * names reach the tools.
 */
#include <fstream>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "media_tools/media_probe.h"
#include "platform/system/process.h"
#include "media_fixtures.h"
#include "tests/support/scoped_env.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::TempFolder;
using qiro::test_support::ScopedWorkingDir;

namespace fs = std::filesystem;
using media_test::media_fixtures;

// Bare names of the real tools; tests that need a failing or counting tool pass a path in their
// own temp folder instead.
const fs::path kFfmpeg = "ffmpeg";
const fs::path kFfprobe = "ffprobe";

TEST(MediaMetadata, ReportsTheStreamsOfEachFixture) {
  const auto& m = media_fixtures();
  // A null pix_fmt marks the audio case, whose zero width and height are then not compared. The
  // prores4444 recipe asks for yuva444p10le, but the expected value is what ffprobe reports for
  // the finished file, yuva444p12le.
  struct Case {
    fs::path file;
    const char* codec_type;
    const char* codec_name;
    int width;
    int height;
    const char* pix_fmt;
  } cases[] = {
      {m.h264, "video", "h264", 160, 120, "yuv420p"},
      {m.prores4444, "video", "prores", 64, 48, "yuva444p12le"},
      {m.vp9_alpha, "video", "vp9", 64, 48, "yuv420p"},  // alpha only in the tag and for libvpx
      {m.png_alpha, "video", "png", 32, 32, "rgba"},
      {m.odd_size, "video", "h264", 322, 242, "yuv420p"},
      {m.wav, "audio", "pcm_s16le", 0, 0, nullptr},
  };
  for (const auto& c : cases) {
    auto report = qiro::probe_media_metadata(kFfprobe, c.file.string());
    ASSERT_TRUE(report.ok()) << report.error();
    // Index 0 is enough because each recipe has a single video or audio source.
    const auto& stream = (*report)["streams"][0];
    EXPECT_EQ(stream["codec_type"], c.codec_type) << c.file;
    EXPECT_EQ(stream["codec_name"], c.codec_name) << c.file;
    if (c.pix_fmt) {
      EXPECT_EQ(stream["width"], c.width) << c.file;
      EXPECT_EQ(stream["height"], c.height) << c.file;
      EXPECT_EQ(stream["pix_fmt"], c.pix_fmt) << c.file;
    }
    EXPECT_TRUE((*report)["format"].contains("format_name")) << c.file;
  }
  // The pix_fmt above shows no alpha for this file, so the tag is what reveals it; its value is
  // the string "1", not a number.
  auto vp9 = qiro::probe_media_metadata(kFfprobe, m.vp9_alpha.string());
  EXPECT_EQ((*vp9)["streams"][0]["tags"]["alpha_mode"], "1");
  auto prores = qiro::probe_media_metadata(kFfprobe, m.prores4444.string());
  EXPECT_EQ((*prores)["streams"][0]["profile"], "4444");
}

TEST(MediaMetadata, FailureTexts) {
  TempFolder t;
  auto missing = qiro::probe_media_metadata(kFfprobe, (t.path() / "none.mp4").string());
  ASSERT_FALSE(missing.ok());
  // rfind with position 0 tests for a prefix. The rest of the text comes from ffprobe, so it is
  // searched for one phrase rather than compared whole.
  EXPECT_EQ(missing.error().rfind("ffprobe failed: ", 0), 0u) << missing.error();
  EXPECT_NE(missing.error().find("No such file or directory"), std::string::npos);

  auto no_tool = qiro::probe_media_metadata(t.path() / "ffprobe", media_fixtures().h264.string());
  EXPECT_EQ(no_tool.error(), "failed to run ffprobe: No such file or directory (os error 2)");

  // The script exits with 0 after printing cut-off JSON, so the failure has to come from the
  // parser. It ignores its arguments, so /x.mp4 need not exist.
  auto not_json = qiro::probe_media_metadata(t.script("ffprobe", "echo '{\"streams\": ['"), "/x.mp4");
  ASSERT_FALSE(not_json.ok());
  EXPECT_EQ(not_json.error().rfind("[json.exception.parse_error", 0), 0u) << not_json.error();
}

TEST(AlphaProbe, FindsAlphaInTheFirstFrame) {
  const auto& m = media_fixtures();
  const std::pair<fs::path, bool> cases[] = {
      {m.h264, false}, {m.prores4444, true}, {m.vp9_alpha, true},
      {m.png_alpha, true}, {m.odd_size, false},
  };
  for (const auto& [file, has_alpha] : cases) {
    auto found = qiro::detect_alpha_frame(kFfmpeg, file.string());
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, has_alpha) << file;
  }
  // An input that cannot be opened counts as "no alpha", not as an error; the check below shows
  // that a tool that cannot be started does give an error.
  EXPECT_FALSE(*qiro::detect_alpha_frame(kFfmpeg, "/no/such/file.mov"));
  TempFolder t;
  EXPECT_EQ(qiro::detect_alpha_frame(t.path() / "ffmpeg", m.h264.string()).error(),
            "failed to run ffmpeg: No such file or directory (os error 2)");
}

TEST(AlphaProbe, WebmIsDecodedWithLibvpx) {
  // The mixed-case extension shows that the choice of decoder ignores case.
  const auto webm = qiro::alpha_probe_args("/m/Clip.WebM", true);
  const std::vector<std::string> expected = {"-v", "error", "-nostdin", "-c:v", "libvpx-vp9", "-i", "/m/Clip.WebM",
                                             "-vf", "alphaextract", "-frames:v", "1", "-f", "null", "-"};
  EXPECT_EQ(webm, expected);
  // The native vp9 decoder alone would miss the alpha of this file.
  auto native_only = qiro::process::run_capturing(
      {"ffmpeg", "-v", "error", "-nostdin", "-i", media_fixtures().vp9_alpha.string(), "-vf", "alphaextract",
       "-frames:v", "1", "-f", "null", "-"});
  // ffmpeg must have started, or the failed status below would say nothing about the decoder.
  ASSERT_TRUE(native_only.ok());
  EXPECT_FALSE(native_only->status.success());
}

TEST(AlphaProbe, EachFileCostsOneFfmpegRun) {
  TempFolder t;
  const fs::path log = t.path() / "calls.log";
  // Finds alpha only in files named "alpha.*".
  const auto ffmpeg = t.script("ffmpeg", "echo \"$*\" >> '" + log.string() + "'; case \"$*\" in *alpha.*) exit 0;; esac; exit 1");
  for (const auto& [name, has_alpha] : std::vector<std::pair<std::string, bool>>{
           {"/m/opaque.webm", false}, {"/m/alpha.webm", true}, {"/m/opaque.mov", false}}) {
    // Clears the previous file's calls so the count starts at zero; on the first pass there is no
    // log yet, and remove accepts that.
    fs::remove(log);
    auto found = qiro::detect_alpha_frame(ffmpeg, name);
    ASSERT_TRUE(found.ok()) << found.error();
    EXPECT_EQ(*found, has_alpha) << name;
    std::ifstream calls(log);
    int runs = 0;
    // "$*" joins the arguments into one line, so lines equal runs. A second attempt after exit 1
    // would make this 2.
    for (std::string line; std::getline(calls, line);) ++runs;
    EXPECT_EQ(runs, 1) << name;
  }
}

TEST(MediaPaths, RelativePathsAreNeverReadAsOptionsOrProtocols) {
  TempFolder t;
  fs::copy_file(media_fixtures().prores4444, t.path() / "-report");
  fs::copy_file(media_fixtures().prores4444, t.path() / "http:clip.mov");
  // Declared after t, so it is destroyed before the temp folder object.
  ScopedWorkingDir in(t.path());
  for (const char* name : {"-report", "http:clip.mov"}) {
    auto report = qiro::probe_media_metadata(kFfprobe, name);
    ASSERT_TRUE(report.ok()) << name << ": " << report.error();
    EXPECT_EQ((*report)["streams"][0]["codec_name"], "prores");
    auto alpha = qiro::detect_alpha_frame(kFfmpeg, name);
    EXPECT_TRUE(alpha.ok() && *alpha) << name;
  }
  // The file: prefix stops both a leading dash and an "http:" from being interpreted; an absolute
  // path starts with a slash and is passed unchanged.
  EXPECT_EQ(qiro::media_metadata_args("-report").back(), "file:-report");
  EXPECT_EQ(qiro::media_metadata_args("/abs/-x.mp4").back(), "/abs/-x.mp4");
  // No report file was written by an ffmpeg that took "-report" as its option.
  EXPECT_EQ(std::distance(fs::directory_iterator(t.path()), fs::directory_iterator{}), 2);
}

}  // namespace
