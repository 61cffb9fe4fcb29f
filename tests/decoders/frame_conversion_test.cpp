// The decoder's colour conversion runs on several threads; its bytes must be
// those of one thread's conversion over the whole frame.
#include <gtest/gtest.h>

#include <cstring>

#include "native_engine/libav_decoder/libav_frame_presenter.h"

extern "C" {
#include <libavutil/pixdesc.h>
}

namespace {

using qiro::libav::FramePtr;

// One row of the table. Source and clip sizes are separate so that a row can ask for scaling; the
// name also becomes part of the test's name, so it must be unique and made of letters, digits or
// underscores.
struct ConversionCase {
  const char* name;
  AVPixelFormat source;
  int source_width, source_height;
  uint32_t width, height;  // the clip's
  qiro::NativeAlphaMode alpha;
};

// GoogleTest finds this by argument lookup and prints the name instead of the struct's raw bytes.
void PrintTo(const ConversionCase& c, std::ostream* out) { *out << c.name; }

// Every byte of every plane differs from its neighbours.
FramePtr patterned_frame(AVPixelFormat format, int width, int height) {
  FramePtr frame(av_frame_alloc());
  frame->format = format;
  frame->width = width;
  frame->height = height;
  // Format and size must be set before this call, which allocates from them. EXPECT is used
  // because ASSERT cannot return from a function with a result.
  EXPECT_EQ(av_frame_get_buffer(frame.get(), 0), 0);
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(format);
  // Stops at the first missing plane: packed RGBA has one, YUV422P three.
  for (int plane = 0; plane < 4 && frame->data[plane]; ++plane) {
    const bool chroma = plane == 1 || plane == 2;
    const int rows = chroma ? AV_CEIL_RSHIFT(height, desc->log2_chroma_h) : height;
    // Fills the full linesize, padding included. Values wrap at 256: plane 1, row 2, byte 3 gives
    // 21 + 26 + 61 = 108.
    for (int y = 0; y < rows; ++y)
      for (int x = 0; x < frame->linesize[plane]; ++x)
        frame->data[plane][y * frame->linesize[plane] + x] = static_cast<uint8_t>(x * 7 + y * 13 + plane * 61);
  }
  return frame;
}

qiro::LibavDecoderConfig config_of(const ConversionCase& c) {
  qiro::LibavDecoderConfig config;
  config.width = c.width;
  config.height = c.height;
  config.fps = 30;
  config.alpha_mode = c.alpha;
  return config;
}

// One thread: one call over the whole frame for each pass.
std::vector<uint8_t> one_thread_conversion(const AVFrame* source, const ConversionCase& c) {
  const qiro::LibavDecoderConfig config = config_of(c);
  qiro::LibavShared shared;
  qiro::libav::FramePresenter presenter(config, shared, 1);
  EXPECT_TRUE(presenter.present(source, 0).ok());
  // With nothing presented, front() would be undefined; the empty result fails the caller's size
  // check instead.
  if (shared.ring.entries.empty()) return {};
  const auto& frame = shared.ring.entries.front().frame;
  // Copied out because the ring dies with the local shared state on return.
  return std::vector<uint8_t>(frame->data(), frame->data() + frame->size());
}

class FrameConversion : public ::testing::TestWithParam<ConversionCase> {};

TEST_P(FrameConversion, ThreadedConversionGivesTheBytesOfOneThread) {
  const ConversionCase& c = GetParam();
  const qiro::LibavDecoderConfig config = config_of(c);
  qiro::LibavShared shared;
  qiro::libav::FramePresenter presenter(config, shared, 5);
  const FramePtr source = patterned_frame(c.source, c.source_width, c.source_height);
  for (int frame = 0; frame < 2; ++frame) {  // the second reuses the scaler
    auto presented = presenter.present(source.get(), frame / 30.0);
    ASSERT_TRUE(presented.ok()) << presented.error();
  }
  // Without this count, an empty ring would let the loop below pass without comparing anything.
  ASSERT_EQ(shared.ring.entries.size(), 2u);
  // One reference serves both entries, since the same source frame was presented twice.
  const auto expected = one_thread_conversion(source.get(), c);
  for (const auto& entry : shared.ring.entries) {
    // Sizes must agree first, because memcmp reads expected.size() bytes from both buffers.
    ASSERT_EQ(entry.frame->size(), expected.size());
    EXPECT_EQ(std::memcmp(entry.frame->data(), expected.data(), expected.size()), 0);
  }
}

// The output sizes are odd both ways, so they neither halve evenly for chroma nor split evenly
// among five threads: 187 rows are 5 * 37 + 2.
INSTANTIATE_TEST_SUITE_P(
    OddSizes, FrameConversion,
    ::testing::Values(ConversionCase{"Rgb0ToYuv", AV_PIX_FMT_RGB0, 333, 187, 333, 187, qiro::NativeAlphaMode::None},
                      ConversionCase{"RgbaToYuva", AV_PIX_FMT_RGBA, 333, 187, 333, 187, qiro::NativeAlphaMode::Straight},
                      ConversionCase{"Yuv422ToYuv", AV_PIX_FMT_YUV422P, 333, 187, 333, 187, qiro::NativeAlphaMode::None},
                      ConversionCase{"HdYuv422ToYuv", AV_PIX_FMT_YUV422P, 1283, 721, 1283, 721, qiro::NativeAlphaMode::None},
                      ConversionCase{"ScaledToTheClipSize", AV_PIX_FMT_RGBA, 640, 360, 301, 171,
                                     qiro::NativeAlphaMode::Premultiplied}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(FrameConversion, AFrameOfAnotherSizeMidStreamEndsWithTheConversionError) {
  qiro::LibavDecoderConfig config;
  config.width = 64;
  config.height = 36;
  config.fps = 30;
  qiro::LibavShared shared;
  qiro::libav::FramePresenter presenter(config, shared, 3);
  ASSERT_TRUE(presenter.present(patterned_frame(AV_PIX_FMT_RGB0, 64, 36).get(), 0).ok());
  // The pixel format stays RGB0 and only the size halves, so a change of size alone must give the
  // error. The temporary frame lives until the call has returned.
  auto changed = presenter.present(patterned_frame(AV_PIX_FMT_RGB0, 32, 18).get(), 1 / 30.0);
  ASSERT_FALSE(changed.ok());
  EXPECT_EQ(changed.error(), "failed to convert decoded frame to YUV: the frame format changed mid-stream");
}

}  // namespace
