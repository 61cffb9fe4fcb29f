// Flat colour clips through each decoder and the compositor show what ffmpeg
// itself decodes the same file to: the decoders' Y'CbCr is the one the
// compositor reads back, whatever the source says of its colours.
#include <gtest/gtest.h>

#include "native_engine/decoder_selection.h"
#include "tests/colour/colour_clips.h"
#include "tests/compositor/compositor_fixture.h"
#include "tests/support/scoped_env.h"

namespace qiro::compositor::testing {
namespace {

using namespace colour_clips;

// Must stay above kClips: that table is filled at start-up by h264, which reads this list, and
// objects in one source file are initialised in the order they are written.
const std::vector<std::string> kLossless = {"-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"};

// `writing` decides how the pixels are converted to Y'CbCr, while `tags` holds what the stream
// declares about them. Keeping the two apart lets a clip be written one way and left undeclared.
std::vector<std::string> h264(const std::string& writing, std::vector<std::string> tags = {}) {
  std::vector<std::string> args = {"-vf", "scale=" + writing};
  args.insert(args.end(), kLossless.begin(), kLossless.end());
  args.insert(args.end(), tags.begin(), tags.end());
  return args;
}

// Undeclared clips also carry the reading that matches how they were written, since ffmpeg cannot
// learn it from the file. The two declared clips whose matrix goes against their size show that
// the declaration wins over the size rule.
const ClipSpec kClips[] = {
    {"SdUndeclared", kSdWidth, kSdHeight, h264("out_color_matrix=bt601:out_range=tv"), false,
     "in_color_matrix=bt601:in_range=tv"},
    {"HdUndeclared", kHdWidth, kHdHeight, h264("out_color_matrix=bt709:out_range=tv"), false,
     "in_color_matrix=bt709:in_range=tv"},
    {"HdDeclaredBt601", kHdWidth, kHdHeight,
     h264("out_color_matrix=bt601:out_range=tv", {"-colorspace", "smpte170m", "-color_range", "tv"})},
    {"SdDeclaredBt709", kSdWidth, kSdHeight,
     h264("out_color_matrix=bt709:out_range=tv", {"-colorspace", "bt709", "-color_range", "tv"})},
    {"HdDeclaredFullRange", kHdWidth, kHdHeight,
     h264("out_color_matrix=bt709:out_range=pc", {"-colorspace", "bt709", "-color_range", "pc"})},
    {"Hap", kSdWidth, kSdHeight, {"-c:v", "hap"}},
    {"HapAlpha", kSdWidth, kSdHeight, {"-c:v", "hap", "-format", "hap_alpha"}, true},
};

enum class Road { InProcess, ChildProcess };

// Points into kClips, which lives as long as the program, so copies of a Case stay valid.
struct Case {
  const ClipSpec* clip;
  Road road;
};

void PrintTo(const Case& c, std::ostream* out) { *out << c.clip->name; }

// The alpha mode must match the encoded clip, because it decides whether the frame is taken to
// have a fourth plane.
NativeClip native_clip(const ClipSpec& spec, const std::filesystem::path& path) {
  NativeClip clip;
  clip.id = "clip";
  clip.sequenceId = "seq";
  clip.path = path.string();
  clip.isVideo = true;
  clip.width = spec.width;
  clip.height = spec.height;
  clip.fps = 30;
  clip.duration = 1;
  clip.alphaMode = spec.alpha ? NativeAlphaMode::Straight : NativeAlphaMode::None;
  return clip;
}

class DecodedColours : public CompositorTest, public ::testing::WithParamInterface<Case> {};

// Follows one clip from file to screen: ffmpeg's decode is the reference, the chosen decoder's
// frame at time zero goes through a Scene, and the presented picture is compared with the
// reference band by band.
TEST_P(DecodedColours, TheCompositorShowsFfmpegsOwnRgbDecode) {
  const ClipSpec& spec = *GetParam().clip;
  const auto path = make_clip(spec);
  const auto reference = ffmpeg_rgb(path, spec.width, spec.height, spec.undeclared_reading);

  // Must be set before choose_decoder_backend and stay in scope while the decoder works. A null
  // value stands for the road without the "cli" setting.
  test_support::ScopedEnv road("QIRO_NATIVE_DECODER", GetParam().road == Road::ChildProcess ? "cli" : nullptr);
  const NativeClip clip = native_clip(spec, path);
  auto decoder = choose_decoder_backend(clip, "ffmpeg");
  ASSERT_TRUE(decoder);
  decoder->request_window(0, 0.25, false, 1, 0, 256ULL << 20);
  auto choice = decoder->wait_for_exact_frame(0);
  ASSERT_TRUE(choice.ok()) << choice.error();
  // A successful result may still hold no frame, so readiness is checked before choice->frame is
  // used.
  ASSERT_TRUE(choice->ready);

  Scene scene;
  scene.set_frame(scene.add_clip("clip", clip.width, clip.height, clip.alphaMode), choice->frame);
  render(scene);
  const auto shown = presented_rgba();
  for (size_t band = 0; band < kBands.size(); ++band) {
    const Rgb expected = band_colour(reference, spec.width, spec.height, band);
    // The scene is 64 x 36 whatever the clip's size, so bands are matched by their share of the
    // width. Band 3 is read from columns 104 to 119 of a 352 wide reference and from 18 to 20
    // here. The presented picture has four bytes a pixel.
    const Rgb got = band_colour(shown, scene.width, scene.height, band, 4);
    EXPECT_LE(largest_difference(got, expected), 2)
        << "band " << band << ": shown " << text_of(got) << ", ffmpeg decodes " << text_of(expected);
    // ffmpeg's reading is itself the source's colours (the clips are lossless or nearly).
    EXPECT_LE(largest_difference(expected, kBands[band]), 4) << "band " << band << ": ffmpeg decodes " << text_of(expected);
  }
}

// Binds each clip by reference, as the address is kept; a copy would leave the pointer dangling
// after its turn of the loop.
std::vector<Case> all_cases() {
  std::vector<Case> cases;
  for (const ClipSpec& clip : kClips)
    for (Road road : {Road::InProcess, Road::ChildProcess}) cases.push_back({&clip, road});
  return cases;
}

// The road is part of the name because test names must be unique and each clip occurs twice.
INSTANTIATE_TEST_SUITE_P(Sources, DecodedColours, ::testing::ValuesIn(all_cases()), [](const auto& info) {
  return std::string(info.param.clip->name) + (info.param.road == Road::InProcess ? "InProcess" : "ChildProcess");
});

}  // namespace
}  // namespace qiro::compositor::testing
