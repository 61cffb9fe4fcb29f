/*
 * Tests the HAP conversion in two layers: hap_args() as a pure list of arguments, and
 * transcode_to_hap() with either the real ffmpeg or a small script in its place. The real one
 * shows which codec tag and size come out; the scripts count runs and force failures. All
 * conversions write into a cache folder that must hold finished files and nothing else.
 */
#include <fstream>

#include <gtest/gtest.h>

#include "media_tools/hap_conversion.h"
#include "media_fixtures.h"
#include "tests/support/temp_folder.h"

namespace {

using qiro::test_support::TempFolder;

namespace fs = std::filesystem;
using media_test::media_fixtures;

TEST(HapArgs, FormatAndInputDecoder) {
  qiro::ColourDescription rgb;
  rgb.rgb = true;
  // Options before -i apply to the input. ffmpeg's built-in VP9 decoder drops the alpha plane, so
  // an alpha WebM names libvpx-vp9 there, and the upper-case extension must be recognised too.
  const std::vector<std::string> alpha_webm = {"-y", "-nostdin", "-c:v", "libvpx-vp9", "-i", "/m/a.WEBM", "-vf",
                                               qiro::kHapScaleFilter, "-c:v", "hap", "-format", "hap_alpha", "-an"};
  EXPECT_EQ(qiro::hap_args("/m/a.WEBM", "hap-alpha", rgb), alpha_webm);
  const std::vector<std::string> plain_webm = {"-y", "-nostdin", "-i", "/m/a.webm", "-vf", qiro::kHapScaleFilter,
                                               "-c:v", "hap", "-format", "hap", "-an"};
  EXPECT_EQ(qiro::hap_args("/m/a.webm", "hap", rgb), plain_webm);
  // Index 3 is the input, after -y, -nostdin and -i. The file: prefix keeps ffmpeg from reading a
  // relative name as a protocol or an option.
  EXPECT_EQ(qiro::hap_args("clip.mov", "hap-q", rgb)[3], "file:clip.mov");
  // A Y'CbCr source is read with its own matrix and range.
  const qiro::ColourDescription full_sd{false, qiro::YuvMatrix::Bt601, true, "smpte170m", "smpte170m"};
  // Index 5 is the filter that follows -vf. Full range is spelled "pc" in ffmpeg's scale filter.
  EXPECT_EQ(qiro::hap_args("clip.mov", "hap", full_sd)[5],
            std::string(qiro::kHapScaleFilter) + ":in_color_matrix=bt601:in_range=pc");
  EXPECT_EQ(qiro::hap_format_for("hap-q"), "hap");  // any kind but "hap-alpha" is plain HAP
}

TEST(HapEncode, EachKindWritesItsCodecTag) {
  const auto& m = media_fixtures();
  struct Case {
    fs::path source;
    const char* kind;
    const char* tag;
    int width;
    int height;
  } cases[] = {
      {m.h264, "hap", "Hap1", 160, 120},
      {m.prores4444, "hap-alpha", "Hap5", 64, 48},
      {m.vp9_alpha, "hap-alpha", "Hap5", 64, 48},
      {m.h264, "hap-q", "Hap1", 160, 120},
      {m.odd_size, "hap", "Hap1", 324, 244},  // HAP needs multiples of 4
  };
  TempFolder t;
  const fs::path dir = t.path() / "native-optimized";
  std::set<std::string> paths;
  for (const auto& c : cases) {
    auto made = qiro::transcode_to_hap("ffmpeg", dir, c.source.string(), c.kind);
    ASSERT_TRUE(made.ok()) << c.source << " " << c.kind << ": " << made.error();
    EXPECT_TRUE(made->ends_with("-optimized.mov"));
    paths.insert(*made);
    const auto stream = media_test::first_video_stream(*made);
    EXPECT_EQ(stream["codec_name"], "hap") << *made;
    EXPECT_EQ(stream["codec_tag_string"], c.tag) << *made;
    EXPECT_EQ(stream["width"], c.width) << *made;
    EXPECT_EQ(stream["height"], c.height) << *made;
  }
  EXPECT_EQ(paths.size(), 5u);  // "hap-q" is named apart from "hap"
  // Counting the folder's entries also catches temporary files left beside the five results.
  EXPECT_EQ(static_cast<size_t>(std::distance(fs::directory_iterator(dir), fs::directory_iterator{})), 5u);
}

TEST(HapEncode, SecondCallAnswersTheSamePathWithoutRunningFfmpeg) {
  TempFolder t;
  const auto log = t.path() / "calls.log";
  // This ffmpeg adds a line to the log at each run before it writes a video, so the number of
  // lines is the number of runs.
  const auto ffmpeg = t.script("ffmpeg", "echo run >> '" + log.string() + "'; " + media_test::write_video_to_output());
  const auto source = (t.path() / "clip.mov").string();
  std::ofstream(source) << "source";
  auto first = qiro::transcode_to_hap(ffmpeg, t.path() / "hap", source, "hap");
  auto second = qiro::transcode_to_hap(ffmpeg, t.path() / "hap", source, "hap");
  ASSERT_TRUE(first.ok() && second.ok());
  EXPECT_EQ(*first, *second);
  std::ifstream calls(log);
  int count = 0;
  for (std::string line; std::getline(calls, line);) ++count;
  EXPECT_EQ(count, 1);
}

TEST(HapEncode, FailuresLeaveNoFile) {
  TempFolder t;
  const auto source = (t.path() / "clip.mov").string();
  std::ofstream(source) << "source";
  const fs::path dir = t.path() / "hap";
  // The loop leaves the last argument, the output path, in $last. After writing part of a file the
  // script kills itself with SIGKILL, so it cannot tidy up and the caller has to.
  const auto killed = t.script("ffmpeg", "for last; do :; done; printf partial > \"$last\"; kill -9 $$");
  EXPECT_EQ(qiro::transcode_to_hap(killed, dir, source, "hap").error(), "ffmpeg failed: ffmpeg was killed by signal 9");
  EXPECT_TRUE(fs::is_empty(dir));
  // The same script would answer with its signal text, so this error shows that the source is
  // checked before ffmpeg runs.
  EXPECT_EQ(qiro::transcode_to_hap(killed, dir, (t.path() / "none").string(), "hap").error(),
            "source video does not exist");
  // A real ffmpeg that cannot read the source.
  auto broken = qiro::transcode_to_hap("ffmpeg", dir, source, "hap");
  ASSERT_FALSE(broken.ok());
  // The source is the plain word "source". ffmpeg's own wording is not fixed, so the start of the
  // message is all that is compared.
  EXPECT_EQ(broken.error().rfind("ffmpeg failed: ", 0), 0u);
  EXPECT_TRUE(fs::is_empty(dir));
}

}  // namespace
