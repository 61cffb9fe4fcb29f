// Bakes on both roads keep the colours they were given, and their videos say
// which colours they hold, so ffmpeg reads them back as drawn.
#include <gtest/gtest.h>

#include "bake/streaming_encoder.h"
#include "native_engine/native_bake_commands.h"
#include "tests/bake/bake_fixture.h"
#include "tests/colour/colour_clips.h"
#include "tests/engine/full_frame_timeline.h"

namespace qiro::bake::testing {
namespace {

using namespace colour_clips;

// Fewer than the 30 frames a one-second bake at 30 fps would hold. The colour check decodes the
// first frame only, so more would add nothing to it.
constexpr int kFrames = 3;

// The tags are checked apart from the pixels, since a wrong or absent tag can still decode to the
// right colours when a reader's default happens to agree. "tv" is the limited range.
void expect_declared_bt709(const fs::path& video) {
  EXPECT_EQ(probed_entry(video, "color_space"), "bt709");
  EXPECT_EQ(probed_entry(video, "color_primaries"), "bt709");
  EXPECT_EQ(probed_entry(video, "color_transfer"), "bt709");
  EXPECT_EQ(probed_entry(video, "color_range"), "tv");
}

// ffmpeg's own reading of the baked video against the colours drawn.
void expect_bands(const fs::path& video, int width, int height, const std::vector<uint8_t>& drawn, int drawn_bytes) {
  // The size is passed in and not probed: ffmpeg_rgb throws if the video decodes to any other
  // size, which fails the test before a band is compared.
  const auto read = ffmpeg_rgb(video, width, height);
  for (size_t band = 0; band < kBands.size(); ++band) {
    // drawn_bytes is 4 for an RGBA picture and 3 for RGB. With the wrong value band_colour would
    // step through the picture out of phase and average mixed channels.
    const Rgb expected = band_colour(drawn, width, height, band, drawn_bytes);
    const Rgb got = band_colour(read, width, height, band);
    EXPECT_LE(largest_difference(got, expected), 2)
        << "band " << band << ": baked " << text_of(got) << ", drawn " << text_of(expected);
  }
}

std::vector<uint8_t> band_rgba(int width, int height) {
  std::vector<uint8_t> frame;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) {
      // Multiplying before dividing keeps the index whole and below 11. At width 352, x = 31 gives
      // 341 / 352 = 0 and x = 32 gives 352 / 352 = 1, so a band is 32 pixels wide.
      const Rgb& c = kBands[static_cast<size_t>(x) * kBands.size() / width];
      frame.insert(frame.end(), {uint8_t(c.r), uint8_t(c.g), uint8_t(c.b), 255});
    }
  return frame;
}

TEST_F(BakeTest, TheStreamingRoadKeepsItsFramesColoursAndDeclaresThem) {
  const std::string folder = prepare();
  ok(start(folder, kSdWidth, kSdHeight));
  const auto frame = band_rgba(kSdWidth, kSdHeight);
  for (int i = 0; i < kFrames; ++i) ok(write_frame(folder, frame));
  const fs::path video = ok(finish(folder)).get<std::string>();
  expect_bands(video, kSdWidth, kSdHeight, frame, 4);
  expect_declared_bt709(video);
}

// The reference here is ffmpeg's decode of the HAP source, not kBands, so what the HAP encoding
// itself changes is not counted against the bake.
TEST_F(BakeTest, TheNativeRoadShowsTheClipsColoursAndDeclaresThem) {
  host.add_window({.label = "main"});
  const ClipSpec spec{"BakedHap", kSdWidth, kSdHeight, {"-c:v", "hap"}};
  const fs::path source = make_clip(spec);
  const std::string folder =
      ok(call("prepare_output_bake", {{"projectId", "project"}, {"outputId", "out"}, {"sequenceId", "seq"},
                                      {"duration", 1.0}, {"fps", 30.0}, {"width", kSdWidth}, {"height", kSdHeight}}))
          .at("directory");
  NativeClip clip;
  clip.id = "clip";
  clip.sequenceId = "seq";
  clip.path = source.string();
  clip.isVideo = true;
  clip.width = kSdWidth;
  clip.height = kSdHeight;
  clip.fps = 30;
  clip.duration = 1;
  clip.opacity = 1;
  // The canvas is one unit high and as wide as its aspect, here 352 / 200 = 1.76, so this
  // rectangle fills it.
  clip.transform = engine_testing::canvas_rect(0, 0, double(kSdWidth) / kSdHeight, 1);
  const NativeTimelineState timeline = engine_testing::full_frame_timeline(kSdWidth, kSdHeight, {clip});
  auto started = start_native_output_bake(host, {folder, "out", kSdWidth, kSdHeight, 30, timeline}, state, processes);
  ASSERT_TRUE(started.ok()) << started.error();
  for (int i = 0; i < kFrames; ++i) {
    // The frame's index and its time in seconds go in together and must agree: frame 2 is at 2 /
    // 30, about 0.067.
    auto rendered = render_native_output_bake_frame(host, folder, "out", kSdWidth, kSdHeight, i, i / 30.0,
                                                    std::nullopt, state, processes);
    ASSERT_TRUE(rendered.ok()) << rendered.error();
  }
  auto finished = finish_output_bake_encoding(host, folder, processes);
  ASSERT_TRUE(finished.ok()) << finished.error();
  expect_bands(*finished, kSdWidth, kSdHeight, ffmpeg_rgb(source, kSdWidth, kSdHeight), 3);
  expect_declared_bt709(*finished);
}

}  // namespace
}  // namespace qiro::bake::testing
