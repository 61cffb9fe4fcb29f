// YUV and YUVA clips through the real compositing and warp passes.
#include <cmath>

#include "tests/compositor/compositor_fixture.h"

namespace qiro::compositor::testing {
namespace {

struct Rgb {
  double r, g, b;
};

// Expands limited-range BT.709 to RGB: luma 16 to 235 becomes 0 to 1, and chroma is centred on 128
// with a span of 224. The result may leave 0 to 1 and is left so for to_byte to clamp. For 81, 90,
// 240, y is about 0.297, u about -0.170 and v is 0.5, which gives r 1.084, g 0.094 and b -0.018,
// so the bytes are 255, 24, 0.
Rgb reference_rgb(int y_raw, int u_raw, int v_raw) {
  const double y = (y_raw / 255.0 - 16.0 / 255.0) * (255.0 / 219.0);
  const double u = (u_raw / 255.0 - 128.0 / 255.0) * (255.0 / 224.0);
  const double v = (v_raw / 255.0 - 128.0 / 255.0) * (255.0 / 224.0);
  return {y + 1.5748 * v, y - 0.187324 * u - 0.468124 * v, y + 1.8556 * u};
}

// The clamp comes before the scaling, so out-of-gamut colours saturate instead of going below 0 or
// above 255; 0.5 gives 127.5 and rounds up to 128.
int to_byte(double value) { return static_cast<int>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0)); }

class YuvCompositingTest : public CompositorTest {};

TEST_F(YuvCompositingTest, LimitedRangeYuvBecomesRgb) {
  struct Case {
    int y, u, v;
  };
  // Black, white, a red, a green, and a luma of 0, which lies below the black level: y is -16/219
  // and must still come out as 0.
  for (const Case& c : {Case{16, 128, 128}, Case{235, 128, 128}, Case{81, 90, 240}, Case{145, 54, 34}, Case{0, 128, 128}}) {
    SCOPED_TRACE(::testing::Message() << "yuv " << c.y << " " << c.u << " " << c.v);
    Scene scene;
    // Both sides are odd, so 4:2:0 chroma cannot halve them evenly.
    const NativeClip& clip = scene.add_clip("clip", 7, 5);
    scene.set_frame(clip, solid_frame(7, 5, c.y, c.u, c.v));
    render(scene);
    const Rgb rgb = reference_rgb(c.y, c.u, c.v);
    EXPECT_TRUE(gpu::testing::near_pixel(pixel(presented_rgba(), 30, 18), {to_byte(rgb.r), to_byte(rgb.g), to_byte(rgb.b), 255}));
  }
}

TEST_F(YuvCompositingTest, YuvaStraightAndPremultipliedAreComposedOverBlack) {
  struct Case {
    NativeAlphaMode mode;
    float opacity;
    int a;
    double color_factor;  // what the white colour is multiplied by
  };
  // Opacity scales the colour in both modes, while the clip's own alpha scales it in straight mode
  // alone. Straight white with alpha 128 shows as 128; premultiplied white with alpha 128 stays
  // 255, because its colour already counts as multiplied.
  for (const Case& c : {Case{NativeAlphaMode::Straight, 0.5f, 255, 0.5}, Case{NativeAlphaMode::Premultiplied, 0.5f, 255, 0.5},
                        Case{NativeAlphaMode::Straight, 1.0f, 128, 128 / 255.0},
                        Case{NativeAlphaMode::Premultiplied, 1.0f, 128, 1.0}}) {
    SCOPED_TRACE(::testing::Message() << native_alpha_mode_debug_name(c.mode) << " opacity " << c.opacity << " a " << c.a);
    Scene scene;
    const NativeClip& clip = scene.add_clip("clip", 4, 4, c.mode, c.opacity);
    scene.set_frame(clip, solid_frame(4, 4, 235, 128, 128, static_cast<uint8_t>(c.a)));
    render(scene);
    // The sequence texture holds premultiplied colour; over the output's
    // black it shows as that colour.
    const int expected = to_byte(c.color_factor);
    EXPECT_TRUE(gpu::testing::near_pixel(pixel(presented_rgba(), 10, 10), {expected, expected, expected, 255}));
  }
}

TEST_F(YuvCompositingTest, ClipsOfOneSequenceComposeInListOrder) {
  Scene scene;
  NativeClip& bottom = scene.add_clip("a-bottom", 2, 2);
  scene.set_frame(bottom, solid_frame(2, 2, 235, 128, 128));
  NativeClip& top = scene.add_clip("b-top", 2, 2, NativeAlphaMode::Straight, 1.0f);
  // x runs from 0 to the aspect ratio and y from 0 to 1, so half the aspect is half the output's
  // width.
  top.transform = rect_quad(0, 0, scene.aspect() / 2, 1);  // left half only
  // Opaque limited-range black. With the order reversed, the white clip would cover it and the
  // left sample would read 255.
  scene.set_frame(scene.clips[1], solid_frame(2, 2, 16, 128, 128, 255));
  render(scene);
  const auto rgba = presented_rgba();
  EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, 5, 18), {0, 0, 0, 255}));         // black over white
  EXPECT_TRUE(gpu::testing::near_pixel(pixel(rgba, 50, 18), {255, 255, 255, 255}));  // white alone
}

// The first clip of a pass is drawn without blending: it must give the bytes
// of the same clip blended over a clip that leaves everything transparent.
TEST_F(YuvCompositingTest, FirstClipGivesTheBytesOfTheSameClipBlendedOverNothing) {
  struct Case {
    NativeAlphaMode mode;
    float opacity;
  };
  for (const Case& c : {Case{NativeAlphaMode::None, 0.7f}, Case{NativeAlphaMode::Straight, 0.8f},
                        Case{NativeAlphaMode::Premultiplied, 1.0f}}) {
    SCOPED_TRACE(native_alpha_mode_debug_name(c.mode));
    const bool alpha = c.mode != NativeAlphaMode::None;
    Scene alone;
    // Only the modes that use alpha get a frame with an alpha plane.
    alone.set_frame(alone.add_clip("b-clip", 31, 17, c.mode, c.opacity), banded_frame(31, 17, alpha));
    render(alone);
    // Taken before the second render, since presented_rgba is not told which scene to read.
    const auto first = presented_rgba();
    Scene covered;
    // An opacity of 0 makes this clip add nothing, yet it takes the place of the first clip, so
    // the real one after it goes through blending.
    covered.set_frame(covered.add_clip("a-nothing", 2, 2, NativeAlphaMode::None, 0.0f), solid_frame(2, 2, 235, 128, 128));
    covered.set_frame(covered.add_clip("b-clip", 31, 17, c.mode, c.opacity), banded_frame(31, 17, alpha));
    render(covered);
    // Compared byte for byte, without the tolerance of near_pixel, because the two ways of drawing
    // must agree exactly.
    EXPECT_TRUE(first == presented_rgba());
  }
}

}  // namespace
}  // namespace qiro::compositor::testing
