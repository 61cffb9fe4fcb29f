// The media tools' proxies and HAP versions keep their source's colours:
// what ffmpeg reads from them is what it reads from the source by the
// program's colour rule, also where a proxy's smaller size would fall under
// the other size's rule.
#include <gtest/gtest.h>

#include "media_tools/hap_conversion.h"
#include "media_tools/video_proxy.h"
#include "tests/colour/colour_clips.h"
#include "tests/support/temp_folder.h"

namespace {

using namespace colour_clips;
using qiro::test_support::TempFolder;

std::vector<std::string> h264(const std::string& writing, std::vector<std::string> tags = {}) {
  std::vector<std::string> args = {"-vf", "scale=" + writing, "-c:v", "libx264", "-qp", "0", "-pix_fmt", "yuv420p"};
  args.insert(args.end(), tags.begin(), tags.end());
  return args;
}

const ClipSpec kSources[] = {
    {"ProxySdUndeclared", kSdWidth, kSdHeight, h264("out_color_matrix=bt601:out_range=tv"), false,
     "in_color_matrix=bt601:in_range=tv"},
    {"ProxyHdUndeclared", kHdWidth, kHdHeight, h264("out_color_matrix=bt709:out_range=tv"), false,
     "in_color_matrix=bt709:in_range=tv"},
    {"ProxyHdDeclaredBt601", kHdWidth, kHdHeight,
     h264("out_color_matrix=bt601:out_range=tv", {"-colorspace", "smpte170m", "-color_range", "tv"})},
    {"ProxyHdFullRange", kHdWidth, kHdHeight,
     h264("out_color_matrix=bt709:out_range=pc", {"-colorspace", "bt709", "-color_range", "pc"})},
};

class ConvertedColours : public ::testing::TestWithParam<ClipSpec> {
 protected:
  // The converted video against the source, both as ffmpeg reads them.
  void expect_source_colours(const std::filesystem::path& converted, int tolerance) {
    const ClipSpec& spec = GetParam();
    const int width = std::stoi(probed_entry(converted, "width"));
    const int height = std::stoi(probed_entry(converted, "height"));
    const auto source = ffmpeg_rgb(make_clip(spec), spec.width, spec.height, spec.undeclared_reading);
    const auto read = ffmpeg_rgb(converted, width, height);
    for (size_t band = 0; band < kBands.size(); ++band) {
      const Rgb expected = band_colour(source, spec.width, spec.height, band);
      const Rgb got = band_colour(read, width, height, band);
      EXPECT_LE(largest_difference(got, expected), tolerance)
          << "band " << band << ": converted " << text_of(got) << ", source " << text_of(expected);
    }
  }

  TempFolder temp;
};

TEST_P(ConvertedColours, AProxyOfStandardDefinitionSize) {
  const ClipSpec& spec = GetParam();
  auto proxy = qiro::transcode_video_proxy("ffmpeg", temp.path(), make_clip(spec).string(), 180,
                                           qiro::VideoProxyKind::Standard);
  ASSERT_TRUE(proxy.ok()) << proxy.error();
  // The proxies' own low quality moves flat colours by a few levels; a
  // matrix read the wrong way moves them by tens.
  expect_source_colours(*proxy, 8);
}

TEST_P(ConvertedColours, AHapVersion) {
  const ClipSpec& spec = GetParam();
  auto hap = qiro::transcode_to_hap("ffmpeg", temp.path(), make_clip(spec).string(), "hap");
  ASSERT_TRUE(hap.ok()) << hap.error();
  // HAP stores colours in 5, 6 and 5 bits with two steps between.
  expect_source_colours(*hap, 4);
}

INSTANTIATE_TEST_SUITE_P(Sources, ConvertedColours, ::testing::ValuesIn(kSources),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
